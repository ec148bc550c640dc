#pragma once

#include "base/PError.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Ruviv {

// The engine's recursive mutex: the owning thread may lock it again and must unlock it as often;
// other threads sleep until it is released. Any thread; internally synchronised.
class PMutex
{
public:
    PMutex() = default;
    PMutex(const PMutex&) = delete;
    PMutex& operator=(const PMutex&) = delete;

    // Readies the mutex for use; kept for the engine's set-up order, always 0 here.
    PResult initialise() { return PE_RESULT_NO_ERROR; }
    // Counterpart of initialise; the mutex must not be held.
    void destroy() {}

    // Takes the mutex when it is free or already held by the caller; false otherwise.
    bool tryLock();
    void lock();
    // Releases one level of the caller's hold; a call from a thread that does not own the mutex is
    // a programmer error, reported and ignored.
    void unlock();

    // Id of the owning thread, 0 when free.
    uint32_t getOwner() const { return state.load() & ~kContended; }

private:
    // Set in the state word while a thread may be parked waiting; thread ids stay far below it.
    static constexpr uint32_t kContended = 1u << 31;

    void lockContended(uint32_t self);

    // The owner's thread id (0 when free), with kContended while a thread may be waiting: taking a
    // free mutex is one compare-and-swap, releasing it one exchange.
    std::atomic<uint32_t> state{0};
    uint32_t recursionCount = 0;
    std::mutex waitMutex;
    std::condition_variable released;
};

// Holds a PMutex for the lifetime of the object.
class PScopedMutexLock
{
public:
    explicit PScopedMutexLock(PMutex& mutex) : mutex(mutex) { mutex.lock(); }
    ~PScopedMutexLock() { mutex.unlock(); }
    PScopedMutexLock(const PScopedMutexLock&) = delete;
    PScopedMutexLock& operator=(const PScopedMutexLock&) = delete;

private:
    PMutex& mutex;
};

} // namespace Ruviv
