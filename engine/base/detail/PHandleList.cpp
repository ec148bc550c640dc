/*
 * Keeps a doubly linked list threaded through the records' own previous and next fields, with one
 * mutex guarding every change and search.
 */
#include "base/detail/PHandleList.h"

namespace Ruviv::detail {

void PHandleList::link(PHandleRecord* record)
{
    std::lock_guard<std::mutex> guard(mutex);
    record->previous = nullptr;
    record->next = first;
    if (first != nullptr) {
        first->previous = record;
    }
    first = record;
}

bool PHandleList::unlink(PHandleRecord* record)
{
    std::lock_guard<std::mutex> guard(mutex);
    // The search compares addresses without reading the record, so one already unlinked is
    // refused. It runs under the lock held here, because std::mutex cannot be locked twice by one
    // thread.
    if (!containsLocked(record)) {
        return false;
    }
    if (record->previous != nullptr) {
        record->previous->next = record->next;
    } else {
        first = record->next;
    }
    if (record->next != nullptr) {
        record->next->previous = record->previous;
    }
    record->previous = nullptr;
    record->next = nullptr;
    return true;
}

bool PHandleList::contains(const PHandleRecord* record) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return containsLocked(record);
}

bool PHandleList::containsLocked(const PHandleRecord* record) const
{
    for (const PHandleRecord* listed = first; listed != nullptr; listed = listed->next) {
        if (listed == record) {
            return true;
        }
    }
    return false;
}

} // namespace Ruviv::detail
