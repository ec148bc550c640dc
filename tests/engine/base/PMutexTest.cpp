/*
 * Checks that the mutex can be locked again by its owner and that it excludes other threads. The
 * first test steps two threads through a nested hold using atomic flags; the second counts under
 * contention.
 */
#include "base/PMutex.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(PMutex, RecursiveHoldNeedsAsManyUnlocks)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PMutex mutex;
        mutex.lock();
        mutex.lock();
        std::atomic<bool> otherGotIt{false};
        std::atomic<bool> otherTried{false};
        std::thread other([&] {
            EXPECT_FALSE(mutex.tryLock());
            otherTried = true;
            mutex.lock();
            otherGotIt = true;
            mutex.unlock();
        });
        // Wait for the refused tryLock before unlocking; after the last unlock it could succeed
        // and fail the expectation.
        while (!otherTried.load()) {
            std::this_thread::yield();
        }
        mutex.unlock();
        // Still held once: the other thread must not have it yet.
        EXPECT_NE(mutex.getOwner(), 0u);
        EXPECT_FALSE(otherGotIt.load());
        mutex.unlock();
        other.join();
        EXPECT_TRUE(otherGotIt.load());
        EXPECT_EQ(mutex.getOwner(), 0u);
    });
}

TEST(PMutex, GuardsACounterAcrossThreads)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PMutex mutex;
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    Ruviv::PScopedMutexLock lock(mutex);
                    // The second guard nests on the same thread, and both must unlock for others
                    // to proceed. The counter is not atomic, so overlapping increments could lose
                    // counts from 4 x 20000.
                    Ruviv::PScopedMutexLock again(mutex);
                    ++counter;
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(counter, 80000);
    });
}

} // namespace
