#pragma once

#include <mutex>

namespace Ruviv::detail {

// Links of one thread, semaphore or event-flag record in its kind's global list. The record types
// of the platform layer derive from it.
struct PHandleRecord
{
    PHandleRecord* previous = nullptr;
    PHandleRecord* next = nullptr;
};

// One global list of handle records, guarded by its own lock. It is constant-initialised and
// trivially destructible, so it may be used from static constructors and destructors. Records
// are compared by address only, so a pointer that was never listed (or was already unlinked) can
// be tested without being read. Any thread.
class PHandleList
{
public:
    constexpr PHandleList() = default;
    PHandleList(const PHandleList&) = delete;
    PHandleList& operator=(const PHandleList&) = delete;

    // Puts the record (not listed yet) at the head of the list.
    void link(PHandleRecord* record);
    // Takes the record out; false when it is not in the list.
    bool unlink(PHandleRecord* record);
    bool contains(const PHandleRecord* record) const;

private:
    bool containsLocked(const PHandleRecord* record) const;

    mutable std::mutex mutex;
    PHandleRecord* first = nullptr;
};

} // namespace Ruviv::detail
