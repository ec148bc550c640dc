/*
 * Implements a counting semaphore with a mutex and a condition variable, each record allocated on
 * the heap and entered in a shared list. The count stays between zero and the maximum fixed at
 * creation: waits lower it and signals raise it, both under the record's mutex. Destruction takes
 * the record out of the list before deleting it.
 */
#include "base/PSemaphore.h"

#include "base/detail/PHandleList.h"
#include "base/PPlatform.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace Ruviv {

struct PSemaphoreRecord : detail::PHandleRecord
{
    std::mutex mutex;
    std::condition_variable available;
    uint32_t count = 0;
    uint32_t maximum = 0;
};

namespace {

// Initialised at compile time, so it is ready before any dynamic initialiser that creates a
// semaphore.
constinit detail::PHandleList semaphoreList;

} // namespace

PResult createSemaphore(PSemaphoreRecord** record, uint32_t initialCount, uint32_t maximumCount)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    *record = nullptr;
    uint32_t maximum = std::min(maximumCount, kSemaphoreMaximumCount);
    // The initial count is checked against the capped maximum; 5 with a maximum of 4 is refused.
    if (maximum == 0 || initialCount > maximum) {
        return reportPlatformError("Unable to allocate semaphore", EINVAL);
    }
    PSemaphoreRecord* created = new (std::nothrow) PSemaphoreRecord;
    if (created == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    created->count = initialCount;
    created->maximum = maximum;
    semaphoreList.link(created);
    *record = created;
    return PE_RESULT_NO_ERROR;
}

PResult waitSemaphore(PSemaphoreRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::unique_lock<std::mutex> guard(record->mutex);
    // The condition is tested again under the lock after each wake, so a spurious wake, or a count
    // another thread took first, resumes the wait and the decrement never passes below zero.
    record->available.wait(guard, [record] { return record->count > 0; });
    --record->count;
    return PE_RESULT_NO_ERROR;
}

bool tryWaitSemaphore(PSemaphoreRecord* record)
{
    return tryWaitSemaphoreMany(record, 1) == 1;
}

uint32_t tryWaitSemaphoreMany(PSemaphoreRecord* record, uint32_t n)
{
    if (record == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(record->mutex);
    // Takes what there is without blocking: asking for 5 with a count of 3 returns 3 and leaves 0.
    const uint32_t taken = std::min(n, record->count);
    record->count -= taken;
    return taken;
}

PResult signalSemaphore(PSemaphoreRecord* record, uint32_t* previousCount)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    {
        // The waiter is woken while the lock is held: it cannot return from its wait, and so
        // cannot destroy the record, before this thread is done with it.
        std::lock_guard<std::mutex> guard(record->mutex);
        // At the maximum nothing changes, previousCount is not written, and the call ends in the
        // overflow error below.
        if (record->count < record->maximum) {
            if (previousCount != nullptr) {
                *previousCount = record->count;
            }
            ++record->count;
            record->available.notify_one();
            return PE_RESULT_NO_ERROR;
        }
    }
    return reportPlatformError("Could not signal semaphore", EOVERFLOW);
}

PResult destroySemaphore(PSemaphoreRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!semaphoreList.unlink(record)) {
        return PE_RESULT_NOT_FOUND;
    }
    // No thread may still be waiting on the record here, since its mutex and condition variable go
    // with it.
    delete record;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
