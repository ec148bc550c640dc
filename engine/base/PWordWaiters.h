#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Ruviv {

// The sleeping side of a lock or allocator kept in one atomic word: threads that cannot go on
// sleep until the word changes, and a change costs nothing more than reading a counter while
// nobody sleeps. Any thread.
//
// A sleeper counts itself before it tests its condition under the mutex, and whoever changed the
// word reads the count after the change (both sequentially consistent): either the sleeper's test
// sees the change, or wakeAll sees the sleeper and takes the mutex, which the sleeper holds from its
// test until it sleeps, before notifying. So no wake-up is lost.
class PWordWaiters
{
public:
    PWordWaiters() = default;
    PWordWaiters(const PWordWaiters&) = delete;
    PWordWaiters& operator=(const PWordWaiters&) = delete;

    // Returns once ready() is true; ready reads the word and is called under the mutex.
    template <typename Ready> void waitUntil(Ready ready)
    {
        waiters.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(mutex);
            changed.wait(guard, ready);
        }
        waiters.fetch_sub(1);
    }

    // Called after each change of the word a sleeper may wait for: wakes every sleeper.
    void wakeAll()
    {
        if (waiters.load() == 0) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(mutex);
        }
        changed.notify_all();
    }

private:
    std::atomic<uint32_t> waiters{0};
    std::mutex mutex;
    std::condition_variable changed;
};

} // namespace Ruviv
