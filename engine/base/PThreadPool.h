#pragma once

#include "base/PError.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "base/PThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Ruviv {

struct PSemaphoreRecord;
class PThreadPoolBase;

// One piece of parallel work for a worker pool. The submitter owns the job; it must stay alive
// until the pool's wait for it has returned.
class PThreadPoolJob
{
public:
    PThreadPoolJob() = default;
    virtual ~PThreadPoolJob() = default;
    PThreadPoolJob(const PThreadPoolJob&) = delete;
    PThreadPoolJob& operator=(const PThreadPoolJob&) = delete;

    // Runs on a worker thread. scratchMemory is that worker's own block of scratchSize bytes,
    // 128-byte aligned (null when the pool has no scratch); the job may use it freely while it runs.
    virtual void run(void* scratchMemory, size_t scratchSize) = 0;

private:
    friend class PThreadPool;
    friend class PThreadPoolQueued;

    // Completion handle: the semaphore a PThreadPool signals when the job has run (null while the
    // job is not queued), or the batch (0 or 1) a PThreadPoolQueued put the job in.
    PSemaphoreRecord* completionSemaphore = nullptr;
    uint32_t batch = 0;
};

// Base of jobs that live in an element of a fixed-size freelist (PFreelistAllocator or one of its
// variants) rather than on the heap, so that jobs made every frame cost no heap allocation. The
// element belongs to the job's owner: deleting such a job runs its destructors but frees nothing,
// and the owner gives the element back with release. Owner's thread only, like the freelist.
class PFreelistAllocatedThreadPoolJob : public PThreadPoolJob
{
public:
    // Constructs a Job in one element of freelist; null when the freelist has no element to give
    // or its elements are too small for a Job (a programmer error, reported).
    template <typename Job, typename Freelist, typename... Arguments>
    static Job* create(Freelist& freelist, Arguments&&... arguments)
    {
        static_assert(std::is_base_of_v<PFreelistAllocatedThreadPoolJob, Job>);
        static_assert(alignof(Job) <= alignof(void*), "freelist elements are pointer-aligned");
        if (sizeof(Job) > freelist.getElementSize()) {
            RUVIV_ASSERT(false, "freelist \"%s\" has %zu-byte elements, a job needs %zu", freelist.getName(),
                         freelist.getElementSize(), sizeof(Job));
            return nullptr;
        }
        void* element = freelist.allocate();
        return element != nullptr ? ::new (element) Job(std::forward<Arguments>(arguments)...) : nullptr;
    }

    // Destroys the job and gives its element back to the freelist it was created in; null is
    // ignored. The job must not be queued in a pool any more (its wait has returned).
    template <typename Freelist> static void release(PFreelistAllocatedThreadPoolJob* job, Freelist& freelist)
    {
        if (job != nullptr) {
            void* element = dynamic_cast<void*>(job);
            job->~PFreelistAllocatedThreadPoolJob();
            freelist.free(element);
        }
    }

    // The life of a job made every frame, after create: submit hands it to `pool`; when the pool
    // refuses it (14 for a full queue or a pool without workers) or create gave null, the element
    // goes back to the freelist and the answer is 13, so the caller runs the work itself. After a 0
    // the owner calls waitAndRelease before it reads what the job wrote.
    template <typename Pool, typename Freelist>
    [[nodiscard]] static PResult submit(PFreelistAllocatedThreadPoolJob* job, Pool& pool, Freelist& freelist)
    {
        if (job == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        if (pool.submit(job) != PE_RESULT_NO_ERROR) {
            release(job, freelist);
            return PE_RESULT_OUT_OF_MEMORY;
        }
        return PE_RESULT_NO_ERROR;
    }
    // Waits for a job submit accepted, then gives its element back to the freelist.
    template <typename Pool, typename Freelist>
    static void waitAndRelease(PFreelistAllocatedThreadPoolJob* job, Pool& pool, Freelist& freelist)
    {
        pool.wait(job);
        release(job, freelist);
    }

    // Jobs of this kind are made only by create; their memory is never freed by delete.
    static void* operator new(size_t) = delete;
    static void operator delete(void*) noexcept {}
};

// Creates one worker thread; has the form of createThread, which pools use unless given another.
using PThreadCreateFunction = PResult (*)(PThreadRecord** record, size_t stackSize, PThreadEntry entry,
                                          void* argument, int32_t priority, const char* name);

// What one worker thread knows: its pool, its scratch block and its place among the workers.
struct PThreadPoolWorker
{
    PThreadPoolBase* pool = nullptr;
    uint8_t* scratchMemory = nullptr;
    PThreadRecord* thread = nullptr;
    // Index among the workers that started, and their number.
    uint32_t workerIndex = 0;
    uint32_t workerCount = 0;
};

// Name every worker thread is given (the system keeps its first kThreadNameLength bytes).
constexpr const char* kWorkerThreadName = "RuvivEngineWorkerThread";
// Smallest stack a worker gets; smaller requested stacks are raised to it.
constexpr size_t kMinimumWorkerStackSize = 256 * 1024;
// Alignment of the scratch memory and of every worker's block in it.
constexpr size_t kWorkerScratchAlignment = 128;

// Common part of the two worker pools: the worker threads, their scratch memory and the job
// array. Submitting, kicking, waiting and destroying belong to one thread (the submitter), never
// to a worker of the pool.
//
// Workers that fail to start are reported and not counted; a pool without a started worker
// refuses every job with PE_RESULT_RESOURCE_UNAVAILABLE, so callers run their work themselves and never wait
// for nothing.
class PThreadPoolBase
{
public:
    virtual ~PThreadPoolBase();
    PThreadPoolBase(const PThreadPoolBase&) = delete;
    PThreadPoolBase& operator=(const PThreadPoolBase&) = delete;

    // Allocates the scratch memory (scratchSize bytes per worker) and starts the workers with
    // stacks of stackSize bytes (at least kMinimumWorkerStackSize) at below-normal priority.
    // 0, also when some or all workers could not be started (each failure is reported; see
    // getWorkerCount); PE_RESULT_OUT_OF_MEMORY when the pool's memory, semaphores or scratch cannot be
    // allocated; PE_RESULT_SET_ONCE when the pool was already started.
    PResult start(size_t scratchSize, size_t stackSize);

    // Adds a job: PE_RESULT_NO_ERROR, or PE_RESULT_RESOURCE_UNAVAILABLE when the pool is full or has no
    // started worker (the job is then not queued and must not be waited for); a PThreadPool also passes on
    // the result of creating a completion semaphore.
    virtual PResult submit(PThreadPoolJob* job) = 0;
    // Starts the jobs submitted so far (only a PThreadPoolQueued waits for a kick).
    virtual void kick() = 0;
    // Returns once the job has run; at once for a job that is not queued.
    virtual void wait(PThreadPoolJob* job) = 0;

    // Number of workers that started; 0 before start.
    uint32_t getWorkerCount() const { return workerCount; }
    // Number of workers the pool was constructed for.
    uint32_t getRequestedWorkerCount() const { return requestedWorkerCount; }
    // Scratch bytes each job receives.
    size_t getScratchSize() const { return scratchSize; }
    uint32_t getCapacity() const { return capacity; }

protected:
    PThreadPoolBase(uint32_t workerCount, uint32_t capacity, PThreadCreateFunction createFunction);

    // The worker loop; returns when the pool tells the worker to end.
    virtual void run(PThreadPoolWorker& worker) = 0;
    // Joins and releases every started worker; the derived pool calls it from its destructor after
    // telling the workers to end, before its own members go.
    void joinWorkers();

    // Set by a constructor whose allocation failed; start then returns it.
    PResult constructionResult = PE_RESULT_NO_ERROR;
    PThreadPoolWorker* workers = nullptr;
    uint32_t workerCount = 0;
    uint32_t requestedWorkerCount;
    uint8_t* scratchMemory = nullptr;
    size_t scratchSize = 0;
    // Job array of capacity entries (batch 0 of a PThreadPoolQueued).
    PThreadPoolJob** jobs = nullptr;
    uint32_t capacity;

private:
    static uint32_t workerEntry(void* argument);

    PThreadCreateFunction createFunction;
    bool started = false;
};

// A ring of individually submitted, individually awaited jobs; workers take them in submission
// order. One thread submits and waits.
class PThreadPool final : public PThreadPoolBase
{
public:
    // capacity is rounded up to a power of two of at least 2; the ring holds capacity - 1 jobs.
    PThreadPool(uint32_t workerCount, uint32_t capacity, PThreadCreateFunction createFunction = createThread);
    // Every submitted job must have been waited for. Lets the workers finish what is queued and
    // joins them.
    ~PThreadPool() override;

    PResult submit(PThreadPoolJob* job) override;
    void kick() override {}
    void wait(PThreadPoolJob* job) override;

private:
    void run(PThreadPoolWorker& worker) override;

    // One count per queued job, plus one per worker when the pool ends.
    PSemaphoreRecord* workSemaphore = nullptr;
    // Orders the workers taking jobs.
    PMutex mutex;
    uint32_t indexMask;
    // Next slot to fill (written by the submitter) and next slot to run (written under the mutex).
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};
};

// Collects jobs into a batch, starts the whole batch with kick and waits for it as a whole; a kick
// wakes n workers, n the smaller of the worker and job counts, and the i-th of them runs jobs i,
// i + n, i + 2n, ... of the batch. Two batches alternate: one fills while the
// other runs. One thread submits, kicks and waits.
class PThreadPoolQueued final : public PThreadPoolBase
{
public:
    // A batch holds up to capacity jobs.
    PThreadPoolQueued(uint32_t workerCount, uint32_t capacity,
                      PThreadCreateFunction createFunction = createThread);
    // Waits for a batch still running, then ends and joins the workers.
    ~PThreadPoolQueued() override;

    // Puts the job in the filling batch.
    PResult submit(PThreadPoolJob* job) override;
    // Starts the filling batch (nothing when it is empty) and makes the other batch the filling
    // one, first waiting for it when it still runs unawaited.
    void kick() override;
    // Waits for the job's whole batch; a batch waited once returns at once. A job whose batch is
    // still filling is kicked first, so wait never returns before the job has run.
    void wait(PThreadPoolJob* job) override;

    // Times a worker was woken to run a batch since the pool started.
    uint64_t getWorkerWakeCount() const { return workerWakes.load(); }

private:
    void run(PThreadPoolWorker& worker) override;
    void waitForBatch(uint32_t batch);

    // One semaphore per worker: a kick wakes workers 0 .. n - 1 only, n the smaller of the worker
    // and job counts, so a small batch does not wake the whole pool. At most one batch runs at a
    // time (kick first waits for the batch before), so a woken worker runs the batch named by
    // runningBatch.
    PSemaphoreRecord** startSemaphores = nullptr;
    uint32_t startSemaphoreCount = 0;
    PSemaphoreRecord* doneSemaphores[2] = {};
    std::atomic<uint32_t> runningBatch{0};
    // Workers woken for each batch.
    uint32_t activeWorkers[2] = {};
    std::atomic<uint64_t> workerWakes{0};
    // The batch being filled.
    uint32_t currentBatch = 0;
    // Job array of batch 1 (batch 0 uses the base's).
    PThreadPoolJob** secondJobs = nullptr;
    // Jobs in each batch: growing while it fills, fixed while it runs.
    uint32_t jobCounts[2] = {};
    // Set while a batch is not running unawaited.
    bool waited[2] = {true, true};
    std::atomic<bool> stopping{false};
};

// Settings of the engine's two pools, read when a pool is first created.
struct PWorkerPoolSettings
{
    uint32_t scratchSize = 262144;
    uint32_t stackSize = 10240;
    uint32_t jobCapacity = 1024;
};

// Number of workers of the engine's pools; 0 (the default) means no pools. Only the first use of a
// pool reads it; later changes reach existing pools only in that 0 makes the getters return null.
void setWorkerThreadCount(uint32_t count);
uint32_t getWorkerThreadCount();
// Scratch bytes per worker, worker stack bytes and job capacity of the engine's pools.
void setWorkerPoolSettings(uint32_t scratchSize, uint32_t stackSize, uint32_t jobCapacity);
PWorkerPoolSettings getWorkerPoolSettings();

// The engine's pools, created and started on first use and destroyed at process exit. Null when
// the worker count is 0, when the pool could not be created, or when none of its workers
// started; callers then run their work serially. Any thread.
PThreadPool* getThreadPool();
PThreadPoolQueued* getThreadPoolQueued();

} // namespace Ruviv
