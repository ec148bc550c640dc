/*
 * Keeps threading tests bounded in time: one function ends the process when its body hangs, the
 * other yields until a fixed span has passed.
 */
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace TestSupport {

void runWithWatchdog(const std::function<void()>& body, std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // The worker uses the locals by reference, so this function may not return before the join.
    std::thread worker([&] {
        body();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a body that finished before the wait began as well as spurious
        // wake-ups.
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "watchdog: %s.%s did not finish within %lld ms (deadlock?)\n",
                         info ? info->test_suite_name() : "?", info ? info->name() : "?",
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // A hung worker cannot be joined, so the process ends at once without running
            // destructors. _Exit need not flush streams, hence the fflush before it.
            std::_Exit(3);
        }
    }
    worker.join();
}

void yieldFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
}

} // namespace TestSupport
