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
    uint32_t getOwner() const { return owner.load(); }

private:
    std::atomic<uint32_t> owner{0};
    uint32_t recursionCount = 0;
    std::atomic<uint32_t> waiterCount{0};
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
