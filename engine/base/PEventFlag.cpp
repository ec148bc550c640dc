#include "base/PEventFlag.h"

#include "base/detail/PHandleList.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

namespace Ruviv {

struct PEventFlagRecord : detail::PHandleRecord
{
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    // Counts the sets that found the flag clear. A waiter compares it with the value it saw when it
    // began, so a set followed at once by a reset still releases everyone who was waiting.
    uint64_t setCount = 0;
};

namespace {

constinit detail::PHandleList eventFlagList;

} // namespace

PResult createEventFlag(PEventFlagRecord** record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    *record = nullptr;
    PEventFlagRecord* created = new (std::nothrow) PEventFlagRecord;
    if (created == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    eventFlagList.link(created);
    *record = created;
    return PE_RESULT_NO_ERROR;
}

PResult waitEventFlag(PEventFlagRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::unique_lock<std::mutex> guard(record->mutex);
    uint64_t seen = record->setCount;
    record->changed.wait(guard, [record, seen] { return record->set || record->setCount != seen; });
    return PE_RESULT_NO_ERROR;
}

PResult setEventFlag(PEventFlagRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Waiters are woken under the lock, so none can return and destroy the record before this
    // thread is done with it.
    std::lock_guard<std::mutex> guard(record->mutex);
    if (!record->set) {
        record->set = true;
        ++record->setCount;
        record->changed.notify_all();
    }
    return PE_RESULT_NO_ERROR;
}

PResult resetEventFlag(PEventFlagRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::lock_guard<std::mutex> guard(record->mutex);
    record->set = false;
    return PE_RESULT_NO_ERROR;
}

PResult destroyEventFlag(PEventFlagRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!eventFlagList.unlink(record)) {
        return PE_RESULT_NOT_FOUND;
    }
    delete record;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
