/*
 * Exercises the two worker pools, the freelist-backed jobs and the engine-wide pool getters with
 * real threads. Jobs record the thread and scratch block they ran with, and a replaceable
 * thread-creation function counts attempts, injects failures and notes thread exits. A typical
 * test resets that shared seam, starts a pool, submits, kicks and waits, then reads the jobs'
 * records, and reads the exit count once the pool is destroyed. Bodies that could hang on a lost
 * wake-up or a missed join run under a watchdog.
 */
#include "base/PThreadPool.h"

#include "base/PFreelistAllocator.h"
#include "support/PrintCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// A job that records where and how it ran, and checks that nobody else wrote its worker's scratch
// block while it used it.
class RecordingJob final : public Ruviv::PThreadPoolJob
{
public:
    // 64 words of 8 bytes: a scratch block needs at least 512 bytes to be checked.
    static constexpr size_t kCheckedWords = 64;

    void run(void* scratchMemory, size_t scratchSize) override
    {
        runs.fetch_add(1);
        scratch = scratchMemory;
        size = scratchSize;
        thread = std::this_thread::get_id();
        // With a smaller block, such as the 64 bytes one test starts its pool with, the check is
        // skipped and scratchKept stays true, so that flag only proves something for blocks of 512
        // bytes or more.
        if (scratchMemory == nullptr || scratchSize < kCheckedWords * sizeof(uint64_t)) {
            return;
        }
        uint64_t* words = static_cast<uint64_t*>(scratchMemory);
        // The job's own address makes the pattern differ from job to job. All words are written
        // before the first is read back, so a second job using the same block in that time shows
        // up as a mismatch.
        uint64_t mark = reinterpret_cast<uintptr_t>(this);
        for (size_t i = 0; i < kCheckedWords; ++i) {
            words[i] = mark + i;
        }
        for (size_t i = 0; i < kCheckedWords; ++i) {
            scratchKept = scratchKept && words[i] == mark + i;
        }
    }

    // Only this counter is atomic. The fields below are plain, so a test may read them only after
    // it waited for the job or after the pool that ran it was destroyed.
    std::atomic<int> runs{0};
    void* scratch = nullptr;
    size_t size = 0;
    std::thread::id thread;
    bool scratchKept = true;
};

// A job that holds its worker until the test lets it go.
class GateJob final : public Ruviv::PThreadPoolJob
{
public:
    void run(void*, size_t) override
    {
        // Tells the test that a worker has taken this job, then blocks that worker. The test must
        // count release down before it waits for the job or lets the pool go, or the worker never
        // comes back.
        running.count_down();
        release.wait();
    }

    std::latch running{1};
    std::latch release{1};
};

// The thread-creation seam: fails the attempts named in failMask, otherwise creates the thread
// through createThread with an entry that notes the thread's name and its end.
struct CreationSeam
{
    // Counts creation calls since the last reset; the value before the increment is the bit of
    // failMask that decides the call.
    std::atomic<uint32_t> attempts{0};
    uint32_t failMask = 0;
    std::atomic<uint32_t> exited{0};
    // Guards the vectors: new threads add their names while the creating thread may still be
    // recording further attempts.
    std::mutex mutex;
    std::vector<size_t> stackSizes;
    std::vector<int32_t> priorities;
    std::vector<std::string> requestedNames;
    std::vector<std::string> threadNames;

    // Call it only while no thread of an earlier pool is still running, since a late exit would be
    // counted for the next pool.
    void reset(uint32_t fail)
    {
        std::lock_guard<std::mutex> guard(mutex);
        attempts = 0;
        failMask = fail;
        exited = 0;
        stackSizes.clear();
        priorities.clear();
        requestedNames.clear();
        threadNames.clear();
    }
};

// Shared by the creation function and the thread entry. The creation signature carries only the
// entry's own argument, so there is no parameter through which a test could hand in its seam.
CreationSeam seam;

// Carries the pool's real entry and argument across to the new thread. It is allocated in
// seamCreate and freed by trackedEntry, or by seamCreate itself if no thread came to life.
struct TrackedStart
{
    Ruviv::PThreadEntry entry;
    void* argument;
};

uint32_t trackedEntry(void* argument)
{
    TrackedStart* start = static_cast<TrackedStart*>(argument);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    {
        std::lock_guard<std::mutex> guard(seam.mutex);
        seam.threadNames.push_back(name);
    }
    // The exit is counted after the pool's entry has returned. A destructor that did not join its
    // workers could therefore leave the count short of the number started.
    uint32_t exitCode = start->entry(start->argument);
    delete start;
    seam.exited.fetch_add(1);
    return exitCode;
}

Ruviv::PResult seamCreate(Ruviv::PThreadRecord** record, size_t stackSize, Ruviv::PThreadEntry entry,
                          void* argument, int32_t priority, const char* name)
{
    // Failed attempts are numbered and recorded like successful ones, so the vectors hold one
    // entry for each creation call.
    uint32_t attempt = seam.attempts.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(seam.mutex);
        seam.stackSizes.push_back(stackSize);
        seam.priorities.push_back(priority);
        seam.requestedNames.push_back(name != nullptr ? name : "");
    }
    // Bit n refuses attempt n: mask 0b1001 fails the first and fourth. The bound comes first
    // because shifting a 32-bit value by 32 or more is undefined.
    if (attempt < 32 && ((seam.failMask >> attempt) & 1) != 0) {
        *record = nullptr;
        return Ruviv::PE_RESULT_UNKNOWN_ERROR;
    }
    TrackedStart* start = new TrackedStart{entry, argument};
    Ruviv::PResult result = Ruviv::createThread(record, stackSize, trackedEntry, start, priority, name);
    // Without a thread, trackedEntry never runs and cannot free the start data, so it is freed
    // here.
    if (result != Ruviv::PE_RESULT_NO_ERROR) {
        delete start;
    }
    return result;
}

using JobList = std::vector<std::unique_ptr<RecordingJob>>;

// Jobs live behind pointers because the pools are given their addresses, which must stay put while
// the vector grows, and because a job with an atomic member cannot be moved.
JobList makeJobs(size_t count)
{
    JobList jobs;
    for (size_t i = 0; i < count; ++i) {
        jobs.push_back(std::make_unique<RecordingJob>());
    }
    return jobs;
}

// How an engine caller runs its jobs: without a pool, or for a job the pool refuses, it runs the
// job itself with its own scratch; the others are submitted, kicked and waited for.
void runJobs(Ruviv::PThreadPoolBase* pool, JobList& jobs)
{
    // 8192 bytes, well over the 512 that a job needs to run its scratch check on the caller's
    // thread too.
    std::vector<uint64_t> scratch(1024);
    std::vector<RecordingJob*> submitted;
    for (auto& job : jobs) {
        if (pool != nullptr && pool->submit(job.get()) == Ruviv::PE_RESULT_NO_ERROR) {
            submitted.push_back(job.get());
        } else {
            job->run(scratch.data(), scratch.size() * sizeof(uint64_t));
        }
    }
    if (pool != nullptr) {
        // One kick follows the last submit, so a queued pool gets all accepted jobs as a single
        // batch. The test that counts wakes per kick depends on this. If every job was refused,
        // the kick finds nothing to start.
        pool->kick();
        for (RecordingJob* job : submitted) {
            pool->wait(job);
        }
    }
}

// Reads the plain scratchKept field, so the jobs must be finished before this is called.
void expectEachRanOnceWithIntactScratch(const JobList& jobs)
{
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "job " << i);
        EXPECT_EQ(jobs[i]->runs.load(), 1);
        EXPECT_TRUE(jobs[i]->scratchKept);
    }
}

// Checks the scratch blocks the jobs saw: each the pool's size, 128-byte aligned, and at most one
// per worker. Returns the number of distinct blocks.
size_t checkScratchBlocks(const JobList& jobs, size_t scratchSize, uint32_t workerCount)
{
    std::set<void*> blocks;
    for (const auto& job : jobs) {
        EXPECT_NE(job->scratch, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(job->scratch) % Ruviv::kWorkerScratchAlignment, 0u);
        EXPECT_EQ(job->size, scratchSize);
        blocks.insert(job->scratch);
    }
    EXPECT_LE(blocks.size(), workerCount);
    // The set is sorted by address, so comparing neighbours is enough to show that no two blocks
    // overlap. The end test comes first because stepping past the end of an empty set would be
    // undefined.
    for (auto it = blocks.begin(); it != blocks.end() && std::next(it) != blocks.end(); ++it) {
        EXPECT_GE(static_cast<uint8_t*>(*std::next(it)) - static_cast<uint8_t*>(*it),
                  static_cast<ptrdiff_t>(scratchSize));
    }
    return blocks.size();
}

// Repeats give timing-dependent errors more chances to show. The freelist test also builds its
// expected totals from this number.
constexpr int kRounds = 20;

TEST(PThreadPool, RunsManyJobsOnItsWorkersAndJoinsThemWhenDestroyed)
{
    TestSupport::runWithWatchdog([] {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            seam.reset(0);
            constexpr uint32_t kWorkers = 4;
            constexpr size_t kScratch = 1000;
            // Declared outside the pool's scope, so the jobs outlive the workers that hold
            // pointers to them.
            JobList jobs = makeJobs(300);
            {
                Ruviv::PThreadPool pool(kWorkers, 32, seamCreate);
                ASSERT_EQ(pool.start(kScratch, 0), Ruviv::PE_RESULT_NO_ERROR);
                ASSERT_EQ(pool.getWorkerCount(), kWorkers);
                // More jobs than the ring holds: a refused job waits for the oldest one first.
                size_t oldest = 0;
                // The index advances only when a job is accepted; a refused one is offered again
                // after a wait. No kick is needed here: this pool is expected to start jobs as
                // they are submitted.
                for (size_t next = 0; next < jobs.size();) {
                    Ruviv::PResult result = pool.submit(jobs[next].get());
                    if (result == Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE) {
                        // A full ring implies an accepted job not yet waited for. Without one, the
                        // wait would return at once and the loop could spin without making room.
                        ASSERT_LT(oldest, next);
                        pool.wait(jobs[oldest++].get());
                        continue;
                    }
                    ASSERT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
                    ++next;
                }
                while (oldest < jobs.size()) {
                    pool.wait(jobs[oldest++].get());
                }
                expectEachRanOnceWithIntactScratch(jobs);
                checkScratchBlocks(jobs, kScratch, kWorkers);
                // A job already waited for returns at once.
                pool.wait(jobs[0].get());
            }
            // Read after the scope closed, so it shows that the destructor waited for all four
            // threads to end.
            EXPECT_EQ(seam.exited.load(), kWorkers);
        }
    });
}

TEST(PThreadPool, RingOfFourHoldsThreeQueuedJobsAndRefusesTheFourth)
{
    TestSupport::runWithWatchdog([] {
        seam.reset(0);
        Ruviv::PThreadPool pool(1, 4, seamCreate);
        ASSERT_EQ(pool.start(256, 0), Ruviv::PE_RESULT_NO_ERROR);
        GateJob gate;
        ASSERT_EQ(pool.submit(&gate), Ruviv::PE_RESULT_NO_ERROR);
        // The gate must have left the ring before the others go in. If it were still queued, it
        // would take one of the three usable places and the third job below would be refused.
        gate.running.wait();
        JobList jobs = makeJobs(4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pool.submit(jobs[i].get()), Ruviv::PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(pool.submit(jobs[3].get()), Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE);
        // The refused job is not queued: waiting for it returns at once.
        pool.wait(jobs[3].get());
        // Until now the only worker was held, so nothing could drain the ring and the refusal did
        // not depend on timing.
        gate.release.count_down();
        pool.wait(&gate);
        for (int i = 0; i < 3; ++i) {
            pool.wait(jobs[i].get());
            EXPECT_EQ(jobs[i]->runs.load(), 1);
        }
        EXPECT_EQ(jobs[3]->runs.load(), 0);
    });
}

TEST(PThreadPoolQueued, StridesABatchOverItsWorkers)
{
    TestSupport::runWithWatchdog([] {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            seam.reset(0);
            {
                Ruviv::PThreadPoolQueued pool(3, 16, seamCreate);
                ASSERT_EQ(pool.start(4096, 0), Ruviv::PE_RESULT_NO_ERROR);
                JobList jobs = makeJobs(7);
                runJobs(&pool, jobs);
                expectEachRanOnceWithIntactScratch(jobs);
                EXPECT_EQ(checkScratchBlocks(jobs, 4096, 3), 3u);
                // Worker 0 runs jobs 0, 3 and 6, worker 1 jobs 1 and 4, worker 2 jobs 2 and 5.
                for (size_t i = 0; i < jobs.size(); ++i) {
                    for (size_t j = 0; j < jobs.size(); ++j) {
                        SCOPED_TRACE(testing::Message() << "jobs " << i << " and " << j);
                        // Both directions are checked: jobs 0 and 3 must share a block and a
                        // thread, while jobs 0 and 1 must share neither.
                        EXPECT_EQ(jobs[i]->scratch == jobs[j]->scratch, i % 3 == j % 3);
                        EXPECT_EQ(jobs[i]->thread == jobs[j]->thread, i % 3 == j % 3);
                    }
                }
                // Waiting again for any job of the finished batch returns at once.
                pool.wait(jobs[0].get());
                pool.wait(jobs[6].get());
            }
            EXPECT_EQ(seam.exited.load(), 3u);
        }
    });
}

TEST(PThreadPoolQueued, RunsOverlappingBatchesWithoutLosingJobs)
{
    TestSupport::runWithWatchdog([] {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            seam.reset(0);
            constexpr uint32_t kWorkers = 4;
            std::vector<JobList> batches;
            for (int b = 0; b < 6; ++b) {
                // The batches hold 50, 63, 76, 89, 102 and 115 jobs, all below the capacity of
                // 128, so no submit should be refused even though the sizes differ from batch to
                // batch.
                batches.push_back(makeJobs(50 + 13 * b));
            }
            {
                Ruviv::PThreadPoolQueued pool(kWorkers, 128, seamCreate);
                ASSERT_EQ(pool.start(1024, 0), Ruviv::PE_RESULT_NO_ERROR);
                // Each batch is kicked while the previous one may still run; kick waits for the
                // batch it is about to refill. The last batch is left for the destructor to wait.
                for (JobList& batch : batches) {
                    for (auto& job : batch) {
                        ASSERT_EQ(pool.submit(job.get()), Ruviv::PE_RESULT_NO_ERROR);
                    }
                    pool.kick();
                }
                pool.wait(batches[4][0].get());
            }
            // The destructor has to finish the sixth batch before it ends the workers; the checks
            // below find any job it dropped.
            EXPECT_EQ(seam.exited.load(), kWorkers);
            for (const JobList& batch : batches) {
                expectEachRanOnceWithIntactScratch(batch);
            }
        }
    });
}

// A kick wakes no more workers than its batch has jobs: a frame's batch of one or two jobs leaves
// the rest of the pool asleep, and a batch larger than the pool still spreads over every worker.
TEST(PThreadPoolQueued, AKickWakesOnlyAsManyWorkersAsItsBatchHasJobs)
{
    // Both expectations are the smaller of the job count and the six workers: 5 jobs wake 5
    // threads, 7 jobs wake 6.
    struct WakeCase
    {
        size_t jobs;
        uint64_t wakes;
        size_t threads;
    };
    constexpr uint32_t kWorkers = 6;
    constexpr WakeCase kCases[] = {{1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {6, 6, 6}, {7, 6, 6}, {40, 6, 6}};
    TestSupport::runWithWatchdog([&] {
        for (const WakeCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.jobs << " jobs");
            seam.reset(0);
            Ruviv::PThreadPoolQueued pool(kWorkers, 64, seamCreate);
            ASSERT_EQ(pool.start(1024, 0), Ruviv::PE_RESULT_NO_ERROR);
            for (int frame = 0; frame < 10; ++frame) {
                JobList jobs = makeJobs(c.jobs);
                // The counter runs on over the pool's life, so each frame is measured as a
                // difference.
                const uint64_t before = pool.getWorkerWakeCount();
                runJobs(&pool, jobs);
                expectEachRanOnceWithIntactScratch(jobs);
                EXPECT_EQ(pool.getWorkerWakeCount() - before, c.wakes) << "frame " << frame;
                std::set<std::thread::id> threads;
                for (const auto& job : jobs) {
                    threads.insert(job->thread);
                }
                EXPECT_EQ(threads.size(), c.threads) << "frame " << frame;
            }
        }
    });
}

TEST(PThreadPoolQueued, RefusesJobsBeyondItsCapacityAndRunsAJobWaitedForBeforeItsKick)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PThreadPoolQueued pool(2, 4);
        ASSERT_EQ(pool.start(512, 0), Ruviv::PE_RESULT_NO_ERROR);
        JobList jobs = makeJobs(5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pool.submit(jobs[i].get()), Ruviv::PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(pool.submit(jobs[4].get()), Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE);
        // There was no kick, so this wait has to start the batch itself. Waiting for job 1 covers
        // the whole batch: jobs 0, 2 and 3 are checked straight afterwards without a wait of their
        // own. All four places were usable, unlike in the ring pool, where a size of 4 holds
        // three.
        pool.wait(jobs[1].get());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(jobs[i]->runs.load(), 1);
        }
        EXPECT_EQ(jobs[4]->runs.load(), 0);
    });
}

TEST(PThreadPools, WaitWithoutJobsReturnsAndIdleWorkersAreJoined)
{
    TestSupport::runWithWatchdog([] {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            seam.reset(0);
            RecordingJob neverSubmitted;
            {
                Ruviv::PThreadPool pool(3, 8, seamCreate);
                ASSERT_EQ(pool.start(0, 0), Ruviv::PE_RESULT_NO_ERROR);
                pool.kick();
                pool.wait(&neverSubmitted);
            }
            {
                Ruviv::PThreadPoolQueued pool(3, 8, seamCreate);
                ASSERT_EQ(pool.start(0, 0), Ruviv::PE_RESULT_NO_ERROR);
                pool.kick();
                pool.wait(&neverSubmitted);
            }
            EXPECT_EQ(neverSubmitted.runs.load(), 0);
            // The seam is reset once for both pools, so the count is 3 + 3.
            EXPECT_EQ(seam.exited.load(), 6u);
        }
    });
}

TEST(PThreadPools, WorkersAreNamedAndStartBelowNormalWithLargeStacks)
{
    TestSupport::runWithWatchdog([] {
        seam.reset(0);
        {
            Ruviv::PThreadPoolQueued pool(2, 8, seamCreate);
            // The pool is gone at the end of this scope, so both threads have noted their names
            // before they are compared. The requested stack of 10240 bytes is expected to be
            // raised to the minimum.
            ASSERT_EQ(pool.start(0, 10240), Ruviv::PE_RESULT_NO_ERROR);
        }
        std::lock_guard<std::mutex> guard(seam.mutex);
        ASSERT_EQ(seam.stackSizes.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(seam.stackSizes[i], Ruviv::kMinimumWorkerStackSize);
            EXPECT_EQ(seam.priorities[i], Ruviv::kThreadPriorityBelowNormal);
            EXPECT_EQ(seam.requestedNames[i], "RuvivEngineWorkerThread");
            // Linux keeps at most 15 characters of a thread name, so the 23 requested ones arrive
            // cut after "Work".
            EXPECT_EQ(seam.threadNames[i], "RuvivEngineWork");
        }
    });
}

// started is requested less the mask bits set among the attempts: 4 workers with mask 0b0111 leave
// only the last one, 1.
struct MissingWorkerCase
{
    uint32_t requested;
    uint32_t failMask;
    uint32_t started;
};

// The gaps fall in the middle, at both ends and before the only survivor; then come pools where
// all attempts fail, and one that makes none.
constexpr MissingWorkerCase kMissingWorkerCases[] = {
    {3, 0b010, 2}, {4, 0b1001, 2}, {4, 0b0111, 1}, {2, 0b11, 0}, {1, 0b1, 0}, {0, 0, 0},
};

// Runs one batch through a pool of the case and checks who ran it.
template <typename Pool> void runWithMissingWorkers(const MissingWorkerCase& c)
{
    // Must exist before the pool starts, since the failure messages are printed while the threads
    // are being created.
    TestSupport::PrintCapture capture;
    seam.reset(c.failMask);
    // Nine jobs fit in either pool of size 16, so a pool with at least one worker refuses none.
    // That is why the caller's thread may be ruled out below.
    JobList jobs = makeJobs(9);
    {
        Pool pool(c.requested, 16, seamCreate);
        // Missing workers are no error, not even when none started; callers learn of it from the
        // worker count and from refused submits.
        ASSERT_EQ(pool.start(1024, 0), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(pool.getWorkerCount(), c.started);
        runJobs(&pool, jobs);
        std::set<std::thread::id> threads;
        for (const auto& job : jobs) {
            threads.insert(job->thread);
        }
        if (c.started == 0) {
            // Refused by a pool without workers, every job ran on the caller's thread.
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        } else {
            size_t blocks = checkScratchBlocks(jobs, 1024, c.started);
            // Striding gives every started worker of a queued pool its share of the batch.
            if constexpr (std::is_same_v<Pool, Ruviv::PThreadPoolQueued>) {
                EXPECT_EQ(blocks, c.started);
            }
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        }
    }
    expectEachRanOnceWithIntactScratch(jobs);
    EXPECT_EQ(seam.exited.load(), c.started);
    std::string printed = capture.text();
    for (uint32_t i = 0; i < c.requested; ++i) {
        std::string line = "Worker thread " + std::to_string(i + 1) + " of " + std::to_string(c.requested) +
                           " could not be started";
        // Checked for every worker, so a message about one that did start fails as well. For 3
        // workers and mask 0b010 only "Worker thread 2 of 3" may appear.
        EXPECT_EQ(printed.find(line) != std::string::npos, ((c.failMask >> i) & 1) != 0) << line;
    }
}

TEST(PThreadPools, WorkersThatFailToStartAreReportedAndNotWaitedFor)
{
    TestSupport::runWithWatchdog([] {
        for (int round = 0; round < 5; ++round) {
            for (const MissingWorkerCase& c : kMissingWorkerCases) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.requested
                                                << " workers, fail mask " << c.failMask);
                runWithMissingWorkers<Ruviv::PThreadPool>(c);
                runWithMissingWorkers<Ruviv::PThreadPoolQueued>(c);
            }
        }
    });
}

TEST(PThreadPools, StartFailsWithoutScratchMemoryAndCannotBeRepeated)
{
    struct StartCase
    {
        size_t scratchSize;
        Ruviv::PResult expected;
    };
    // Two workers need two blocks. Twice SIZE_MAX / 2 is one short of SIZE_MAX, leaving no room
    // for alignment, while 2^44 bytes each is a size that can be computed but is expected to be
    // refused by the allocation.
    const StartCase cases[] = {
        {SIZE_MAX / 2, Ruviv::PE_RESULT_OUT_OF_MEMORY},
        {size_t{1} << 44, Ruviv::PE_RESULT_OUT_OF_MEMORY},
        {64, Ruviv::PE_RESULT_NO_ERROR},
    };
    TestSupport::runWithWatchdog([&] {
        for (const StartCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "scratch " << c.scratchSize);
            Ruviv::PThreadPoolQueued pool(2, 8);
            EXPECT_EQ(pool.start(c.scratchSize, 0), c.expected);
            RecordingJob job;
            if (c.expected != Ruviv::PE_RESULT_NO_ERROR) {
                EXPECT_EQ(pool.getWorkerCount(), 0u);
                EXPECT_EQ(pool.submit(&job), Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE);
                // After a failed start the pool has no workers and must still be destroyed without
                // hanging at the end of this iteration.
                continue;
            }
            // The second start must leave the running workers alone: the count stays 2 and a job
            // still runs.
            EXPECT_EQ(pool.start(c.scratchSize, 0), Ruviv::PE_RESULT_SET_ONCE);
            EXPECT_EQ(pool.getWorkerCount(), 2u);
            EXPECT_EQ(pool.submit(&job), Ruviv::PE_RESULT_NO_ERROR);
            pool.wait(&job);
            EXPECT_EQ(job.runs.load(), 1);
        }
    });
}

// A frame job in a freelist element: it adds its slot to a shared sum and counts its destruction.
class SlotJob final : public Ruviv::PFreelistAllocatedThreadPoolJob
{
public:
    // The job keeps references to the sum and the counter, so both must outlive it.
    SlotJob(std::atomic<uint64_t>& sum, uint64_t slot, int& destroyed)
        : sum(sum), slot(slot), destroyed(destroyed)
    {
    }
    ~SlotJob() override { ++destroyed; }

    void run(void*, size_t) override { sum.fetch_add(slot); }

private:
    std::atomic<uint64_t>& sum;
    uint64_t slot;
    // A plain int is enough because jobs are destroyed by the thread that owns them, after the
    // pool has finished with them or refused them, and not by a worker.
    int& destroyed;
};

TEST(PFreelistAllocatedThreadPoolJob, LivesInAFreelistElementThatItsOwnerGivesBack)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PFreelistAllocator freelist(sizeof(SlotJob), 4, "compileNodeThreadPoolJobs");
        Ruviv::PThreadPoolQueued pool(2, 64);
        ASSERT_EQ(pool.start(256, 0), Ruviv::PE_RESULT_NO_ERROR);
        std::atomic<uint64_t> sum{0};
        int destroyed = 0;
        std::set<void*> elements;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<SlotJob*> jobs;
            for (uint64_t slot = 1; slot <= 10; ++slot) {
                SlotJob* job =
                    Ruviv::PFreelistAllocatedThreadPoolJob::create<SlotJob>(freelist, sum, slot, destroyed);
                ASSERT_NE(job, nullptr);
                elements.insert(job);
                ASSERT_EQ(pool.submit(job), Ruviv::PE_RESULT_NO_ERROR);
                jobs.push_back(job);
            }
            pool.kick();
            // Only the last job is waited for, yet all ten are released next. This relies on the
            // queued pool's wait covering the whole batch; otherwise an element could be recycled
            // while its job still ran.
            pool.wait(jobs.back());
            for (SlotJob* job : jobs) {
                Ruviv::PFreelistAllocatedThreadPoolJob::release(job, freelist);
            }
        }
        // The slots 1 to 10 add up to 55 a round, so 20 rounds give 1100 and 200 destructions.
        EXPECT_EQ(sum.load(), uint64_t{55} * kRounds);
        EXPECT_EQ(destroyed, 10 * kRounds);
        // Released elements are taken again: ten jobs at a time need ten elements, three blocks.
        EXPECT_EQ(elements.size(), 10u);
        EXPECT_EQ(freelist.getBlockCount(), 3u);

        // Deleting such a job runs its destructors and leaves the element to its owner.
        void* element = freelist.allocate();
        Ruviv::PThreadPoolJob* job = ::new (element) SlotJob(sum, 0, destroyed);
        delete job;
        EXPECT_EQ(destroyed, 10 * kRounds + 1);
        freelist.free(element);
        // Getting the same element back shows that the delete did not return it; it became
        // available through the one free above.
        EXPECT_EQ(freelist.allocate(), element);
        freelist.free(element);
    });
}

TEST(PFreelistAllocatedThreadPoolJob, IsNotCreatedInElementsTooSmallForIt)
{
    // A SlotJob holds two references and a 64-bit slot, so it cannot fit in an element the size of
    // one pointer. The size is expected to be checked before the freelist allocates its first
    // block, and the message names the freelist.
    TestSupport::PrintCapture capture;
    Ruviv::PFreelistAllocator freelist(sizeof(void*), 4, "tooSmallJobs");
    std::atomic<uint64_t> sum{0};
    int destroyed = 0;
    EXPECT_EQ(Ruviv::PFreelistAllocatedThreadPoolJob::create<SlotJob>(freelist, sum, 1, destroyed), nullptr);
    EXPECT_EQ(freelist.getBlockCount(), 0u);
    EXPECT_NE(capture.text().find("tooSmallJobs"), std::string::npos);
}

// Refuses every thread, which gives a pool that starts without error but has no workers.
Ruviv::PResult failingCreate(Ruviv::PThreadRecord** record, size_t, Ruviv::PThreadEntry, void*, int32_t,
                             const char*)
{
    *record = nullptr;
    return Ruviv::PE_RESULT_UNKNOWN_ERROR;
}

// The frame-job life: a job the pool refuses (14: no worker started) goes back to its freelist and
// the owner hears 13, so it runs the work itself; the element is the next one handed out. A job
// the pool takes is run, waited for and recycled.
TEST(PFreelistAllocatedThreadPoolJob, SubmitReturnsARefusedJobsElementToTheFreelist)
{
    TestSupport::PrintCapture capture;
    Ruviv::PFreelistAllocator freelist(sizeof(SlotJob), 128, "ANIThreadPoolJobs");
    std::atomic<uint64_t> sum{0};
    int destroyed = 0;
    {
        Ruviv::PThreadPool refusing(1, 4, failingCreate);
        ASSERT_EQ(refusing.start(256, 0), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(refusing.getWorkerCount(), 0u);
        SlotJob* job = Ruviv::PFreelistAllocatedThreadPoolJob::create<SlotJob>(freelist, sum, 3, destroyed);
        ASSERT_NE(job, nullptr);
        // From here on the job is destroyed and its element free. The pointer serves only as an
        // address to compare with.
        EXPECT_EQ(Ruviv::PFreelistAllocatedThreadPoolJob::submit(job, refusing, freelist),
                  Ruviv::PE_RESULT_OUT_OF_MEMORY);
        EXPECT_EQ(destroyed, 1);
        void* next = freelist.allocate();
        EXPECT_EQ(next, static_cast<void*>(job));
        freelist.free(next);
        // A null job gives the same result, so an owner can pass on what create returned without a
        // check and handle both failures in one place.
        EXPECT_EQ(Ruviv::PFreelistAllocatedThreadPoolJob::submit(nullptr, refusing, freelist),
                  Ruviv::PE_RESULT_OUT_OF_MEMORY);
    }
    TestSupport::runWithWatchdog([&] {
        Ruviv::PThreadPool pool(1, 4);
        ASSERT_EQ(pool.start(256, 0), Ruviv::PE_RESULT_NO_ERROR);
        SlotJob* job = Ruviv::PFreelistAllocatedThreadPoolJob::create<SlotJob>(freelist, sum, 7, destroyed);
        ASSERT_EQ(Ruviv::PFreelistAllocatedThreadPoolJob::submit(job, pool, freelist),
                  Ruviv::PE_RESULT_NO_ERROR);
        // Waits before it releases, so the worker is done with the element. The sum can be read
        // after it, and the next allocate hands out the same element.
        Ruviv::PFreelistAllocatedThreadPoolJob::waitAndRelease(job, pool, freelist);
        EXPECT_EQ(sum.load(), 7u);
        EXPECT_EQ(freelist.allocate(), static_cast<void*>(job));
    });
    // Both halves used one element at a time, so the first block of 128 was enough.
    EXPECT_EQ(freelist.getBlockCount(), 1u);
}

TEST(PThreadPools, EnginePoolsExistOnlyWithAWorkerCount)
{
    TestSupport::runWithWatchdog([] {
        // The settings are shared by the whole process. They are kept here so that the end of the
        // test can put them back for whatever runs next.
        Ruviv::PWorkerPoolSettings defaults = Ruviv::getWorkerPoolSettings();
        EXPECT_EQ(defaults.scratchSize, 262144u);
        EXPECT_EQ(defaults.stackSize, 10240u);
        EXPECT_EQ(defaults.jobCapacity, 1024u);
        EXPECT_EQ(Ruviv::getWorkerThreadCount(), 0u);
        EXPECT_EQ(Ruviv::getThreadPool(), nullptr);
        EXPECT_EQ(Ruviv::getThreadPoolQueued(), nullptr);
        JobList serial = makeJobs(5);
        // The getter returned null, so runJobs runs all five jobs on this thread.
        runJobs(Ruviv::getThreadPoolQueued(), serial);
        expectEachRanOnceWithIntactScratch(serial);

        // The settings come before the worker count and the first getter call, so that the pools
        // are built with them.
        Ruviv::setWorkerPoolSettings(8192, 10240, 60);
        Ruviv::setWorkerThreadCount(3);
        Ruviv::PThreadPool* pool = Ruviv::getThreadPool();
        Ruviv::PThreadPoolQueued* queued = Ruviv::getThreadPoolQueued();
        ASSERT_NE(pool, nullptr);
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(Ruviv::getThreadPool(), pool);
        EXPECT_EQ(Ruviv::getThreadPoolQueued(), queued);
        EXPECT_EQ(pool->getWorkerCount(), 3u);
        EXPECT_EQ(queued->getWorkerCount(), 3u);
        // The ring pool reports 64 for the requested 60, the next power of two; the queued pool
        // keeps 60. Either way a batch of 40 fits.
        EXPECT_EQ(pool->getCapacity(), 64u);
        EXPECT_EQ(queued->getCapacity(), 60u);
        for (int round = 0; round < kRounds; ++round) {
            JobList jobs = makeJobs(40);
            runJobs(queued, jobs);
            expectEachRanOnceWithIntactScratch(jobs);
            checkScratchBlocks(jobs, 8192, 3);
            JobList single = makeJobs(40);
            runJobs(pool, single);
            expectEachRanOnceWithIntactScratch(single);
        }

        // With a count of 0 the getters give null again, so the pointers fetched above must not be
        // used past this line.
        Ruviv::setWorkerThreadCount(0);
        EXPECT_EQ(Ruviv::getThreadPool(), nullptr);
        EXPECT_EQ(Ruviv::getThreadPoolQueued(), nullptr);
        Ruviv::setWorkerPoolSettings(defaults.scratchSize, defaults.stackSize, defaults.jobCapacity);
    });
}

} // namespace
