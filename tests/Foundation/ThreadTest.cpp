/*
 * Tests the numbered-thread functions and, on top of them, DataLoadThread. Plain functions and a
 * gated loader act as thread bodies that signal through atomics, so the tests wait for a known
 * state instead of sleeping. Cancelling is cooperative: it raises a request that the body has to
 * poll, and a body that never looks would run on. Tests that start threads do so under a watchdog,
 * because a fault here would tend to show as a hang.
 */
#include "Foundation/Constants.h"
#include "Foundation/DataLoadThread.h"
#include "Foundation/Thread.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The acquire load pairs with the release store in the thread, so whatever that thread wrote
// before raising the flag is visible once this returns.
void waitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
}

struct Work
{
    int input = 0;
    std::atomic<int> output{0};
};

void doubleInput(void* argument)
{
    Work* work = static_cast<Work*>(argument);
    work->output.store(work->input * 2);
}

// The work records live on this stack and are shared with the threads by pointer, so both joins
// must come before the scope ends. A thread number is good for one join; the second attempt is
// refused.
TEST(Thread, RunsTheEntryAndJoinWaitsForIt)
{
    TestSupport::runWithWatchdog([] {
        Work first;
        first.input = 21;
        Work second;
        second.input = 5;
        int a = createThread(doubleInput, &first, 1500);
        int b = createThread(doubleInput, &second, 0);
        EXPECT_NE(a, 0);
        EXPECT_NE(b, 0);
        EXPECT_NE(a, b);
        EXPECT_TRUE(joinThread(a));
        EXPECT_TRUE(joinThread(b));
        EXPECT_EQ(first.output.load(), 42);
        EXPECT_EQ(second.output.load(), 10);
        EXPECT_FALSE(joinThread(a));
    });
}

struct CancelProbe
{
    std::atomic<bool> running{false};
    std::atomic<bool> sawRequest{false};
};

// Raises running first, so the test can be sure that the thread has entered its loop before it
// sends the request.
void runUntilCancelled(void* argument)
{
    CancelProbe* probe = static_cast<CancelProbe*>(argument);
    probe->running.store(true, std::memory_order_release);
    while (!isThreadCancelRequested()) {
        std::this_thread::yield();
    }
    probe->sawRequest.store(true, std::memory_order_release);
}

TEST(Thread, CancelRaisesTheRequestOfThatThreadOnly)
{
    TestSupport::runWithWatchdog([] {
        EXPECT_FALSE(isThreadCancelRequested());
        CancelProbe first;
        CancelProbe second;
        int a = createThread(runUntilCancelled, &first, 0);
        int b = createThread(runUntilCancelled, &second, 0);
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
        waitUntil(first.running);
        waitUntil(second.running);
        cancelThread(a);
        EXPECT_TRUE(joinThread(a));
        EXPECT_TRUE(first.sawRequest.load());
        // Must be checked before the second thread is cancelled below; until then it is still
        // looping.
        EXPECT_FALSE(second.sawRequest.load());
        // Cancelling a thread already joined, or number 0, has to leave the second thread and the
        // caller undisturbed.
        cancelThread(a);
        cancelThread(0);
        cancelThread(b);
        EXPECT_TRUE(joinThread(b));
        EXPECT_FALSE(isThreadCancelRequested());
    });
}

TEST(Thread, DetachedOrUnknownThreadsCannotBeJoined)
{
    TestSupport::runWithWatchdog([] {
        Work work;
        work.input = 4;
        int detached = createThread(doubleInput, &work, 0);
        ASSERT_NE(detached, 0);
        detachThread(detached);
        EXPECT_FALSE(joinThread(detached));
        detachThread(detached);
        // A number that createThread did not return here is refused in the same way as a detached
        // one.
        EXPECT_FALSE(joinThread(987654));
        // The entry touches the work record last when it stores the output.
        while (work.output.load() == 0) {
            // A detached thread can't be joined, so its output is the only sign that it is
            // finished with the record. Zero works as "not yet" because the expected result is 4 *
            // 2 = 8.
            std::this_thread::yield();
        }
        EXPECT_EQ(work.output.load(), 8);
    });
}

// A loader that works until its gate opens or it is cancelled, and says whether it completed.
class GatedLoader : public DataLoadThread
{
public:
    GatedLoader(const std::string& name, std::atomic<bool>& gate) : DataLoadThread(name), gate(gate) {}
    // Stops the thread here and not only in the base class, since run uses members of this class
    // that are gone by the time the base destructor runs.
    ~GatedLoader() override { stop(); }

    void run() override
    {
        started.store(true, std::memory_order_release);
        while (!gate.load(std::memory_order_acquire)) {
            if (isCancelled()) {
                return;
            }
            std::this_thread::yield();
        }
        // result and completed are plain members, written by the loader's thread. The tests read
        // them only after isDone, or when no thread is left to write them.
        result = std::vector<int>(1000, 7);
        completed = true;
    }

    std::atomic<bool>& gate;
    std::atomic<bool> started{false};
    std::vector<int> result;
    bool completed = false;
};

void waitForDone(const DataLoadThread& loader)
{
    while (!loader.isDone()) {
        std::this_thread::yield();
    }
}

TEST(DataLoadThread, ANeverStartedLoaderHasNoThread)
{
    std::atomic<bool> gate{false};
    // The loader keeps a reference to the gate, so the gate is declared first and outlives it.
    GatedLoader loader("content/levels/c1.tmx", gate);
    EXPECT_EQ(loader.getThreadNumber(), 0);
    EXPECT_FALSE(loader.isDone());
    EXPECT_EQ(loader.getName(), "content/levels/c1.tmx");
}

TEST(DataLoadThread, CancellingOneLoaderLeavesTheOtherRunning)
{
    TestSupport::runWithWatchdog([] {
        std::atomic<bool> gate{false};
        GatedLoader first("first", gate);
        GatedLoader second("second", gate);
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(second.start());
        EXPECT_NE(first.getThreadNumber(), second.getThreadNumber());
        waitUntil(second.started);

        // The gate is still closed, so cancelling is the only way for the first loader to finish,
        // and the second must still be waiting.
        first.cancel();
        waitForDone(first);
        EXPECT_TRUE(first.isCancelled());
        EXPECT_FALSE(first.completed);
        EXPECT_FALSE(second.isDone());

        gate.store(true, std::memory_order_release);
        waitForDone(second);
        EXPECT_TRUE(second.completed);
        EXPECT_EQ(second.result.size(), 1000u);
        EXPECT_FALSE(second.isCancelled());
    });
}

// The gate never opens, so the destructor has to cancel the thread and wait for it. The check is
// that the reset returns at all.
TEST(DataLoadThread, DeletingARunningLoaderStopsItFirst)
{
    TestSupport::runWithWatchdog([] {
        std::atomic<bool> gate{false};
        auto loader = std::make_unique<GatedLoader>("slow", gate);
        ASSERT_TRUE(loader->start());
        waitUntil(loader->started);
        loader.reset();
        SUCCEED();
    });
}

TEST(DataLoadThread, StoppingAFinishedLoaderKeepsItsResult)
{
    TestSupport::runWithWatchdog([] {
        std::atomic<bool> gate{true};
        GatedLoader loader("quick", gate);
        ASSERT_TRUE(loader.start());
        waitForDone(loader);
        // Stopping after the work is done must neither mark the loader as cancelled nor undo what
        // it completed.
        loader.stop();
        EXPECT_TRUE(loader.completed);
        EXPECT_FALSE(loader.isCancelled());
    });
}

} // namespace

// The loader's thread is asked for with the priority the constants give, not a fixed one.
TEST(DataLoadThread, StartsItsThreadWithTheConfiguredPriority)
{
    TestSupport::runWithWatchdog([] {
        // Static so that the starter function below can use it without a capture.
        static std::atomic<int> asked{-1};
        // The priority is a global that the loop overwrites, so its value is kept to be put back
        // afterwards.
        const int32_t kept = GAME_CHUNK_THREAD_PRIORITY;
        for (const int32_t priority : {1500, 7, -3}) {
            SCOPED_TRACE(priority);
            GAME_CHUNK_THREAD_PRIORITY = priority;
            std::atomic<bool> gate{true};
            GatedLoader loader("prioritised", gate);
            // The starter stands in for createThread, notes the priority it is handed and then
            // starts a real thread, so the loader still runs to its end.
            ASSERT_TRUE(loader.start([](ThreadEntry entry, void* argument, int given) {
                asked.store(given);
                return createThread(entry, argument, given);
            }));
            waitForDone(loader);
            EXPECT_EQ(asked.load(), priority);
        }
        GAME_CHUNK_THREAD_PRIORITY = kept;
    });
}
