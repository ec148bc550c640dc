/*
 * Keeps a global list of live allocations and turns it into tables grouped by file, line and type.
 * Allocations enter and leave through addTrackedAllocation and removeTrackedAllocation, and one
 * mutex guards the list. snapshot sums the list into a table, difference compares two such tables,
 * and report sorts and prints the result. The tables have no lock of their own, so sharing one
 * between threads needs outside locking.
 */
#include "base/PAllocationStatistics.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace Ruviv {

namespace {

struct TrackedList
{
    // Guards first and also the previous and next links of the listed nodes.
    PMutex mutex;
    PTrackedAllocation* first = nullptr;
};

TrackedList& trackedList()
{
    // Built on first use, so allocations made while other static objects are being constructed
    // already find a ready list.
    static TrackedList list;
    return list;
}

bool equalWithoutCase(const char* a, const char* b)
{
    // Null matches null alone, so a null name and an empty one are different keys.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because std::tolower is undefined for negative values other than EOF,
        // which a plain char can hold.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // At least one text has ended here. "ab" and "abc" compare '\0' with 'c' and differ.
    return *a == *b;
}

bool sameKey(const PAllocationRecord& a, const PAllocationRecord& b)
{
    return a.line == b.line && equalWithoutCase(a.file, b.file) && equalWithoutCase(a.type, b.type);
}

const char* textOf(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// Links the node itself at the front in constant time, so it must stay alive until it is removed.
void addTrackedAllocation(PTrackedAllocation* allocation)
{
    TrackedList& list = trackedList();
    PScopedMutexLock lock(list.mutex);
    allocation->previous = nullptr;
    allocation->next = list.first;
    if (list.first != nullptr) {
        list.first->previous = allocation;
    }
    list.first = allocation;
}

void removeTrackedAllocation(PTrackedAllocation* allocation)
{
    TrackedList& list = trackedList();
    PScopedMutexLock lock(list.mutex);
    if (allocation->previous != nullptr) {
        allocation->previous->next = allocation->next;
    } else if (list.first == allocation) {
        // A node that has no previous and is not first is not in the list. As the links are nulled
        // below, removing the same node twice in a row changes nothing the second time.
        list.first = allocation->next;
    }
    if (allocation->next != nullptr) {
        allocation->next->previous = allocation->previous;
    }
    allocation->previous = nullptr;
    allocation->next = nullptr;
}

PAllocationStatistics::~PAllocationStatistics()
{
    PMemory::freeAligned(records);
}

void PAllocationStatistics::clear()
{
    PMemory::freeAligned(records);
    records = nullptr;
    count = 0;
    capacity = 0;
}

void PAllocationStatistics::swap(PAllocationStatistics& other)
{
    std::swap(records, other.records);
    std::swap(count, other.count);
    std::swap(capacity, other.capacity);
}

PAllocationRecord* PAllocationStatistics::find(const PAllocationRecord& key) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (sameKey(records[i], key)) {
            return &records[i];
        }
    }
    return nullptr;
}

// The record must not lie in this table, because growing frees the old block before the record is
// copied. A failure leaves the table as it was.
PResult PAllocationStatistics::append(const PAllocationRecord& record)
{
    if (count == capacity) {
        // Capacities run 16, 32, 64 and so on. Doubling 2147483648 wraps to 0, which the next test
        // turns into an out-of-memory result.
        uint32_t grown = capacity == 0 ? 16 : capacity * 2;
        if (grown <= capacity) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        auto* larger = static_cast<PAllocationRecord*>(PMemory::allocate(sizeof(PAllocationRecord) * grown));
        if (larger == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        std::copy(records, records + count, larger);
        PMemory::freeAligned(records);
        records = larger;
        capacity = grown;
    }
    records[count++] = record;
    return PE_RESULT_NO_ERROR;
}

PResult PAllocationStatistics::snapshot()
{
    clear();
    TrackedList& list = trackedList();
    // Held for the whole walk, so no node is linked or unlinked under the loop.
    PScopedMutexLock lock(list.mutex);
    for (const PTrackedAllocation* entry = list.first; entry != nullptr; entry = entry->next) {
        PAllocationRecord key{entry->file, entry->line, entry->type, 0, 0};
        PAllocationRecord* record = find(key);
        if (record == nullptr) {
            if (append(key) != PE_RESULT_NO_ERROR) {
                clear();
                return PE_RESULT_OUT_OF_MEMORY;
            }
            // append may have moved the array, so the new record is taken from its end. Its count
            // and bytes start at 0 and are raised below.
            record = &records[count - 1];
        }
        record->count += 1;
        record->bytes += static_cast<int64_t>(entry->size);
    }
    return PE_RESULT_NO_ERROR;
}

// Lists changes as after minus before. A key with 3 allocations of 300 bytes before and 5 of 500
// after gives 2 and 200; one found in before alone, with 1 of 64, gives -1 and -64. Unchanged keys
// are left out.
PResult PAllocationStatistics::difference(const PAllocationStatistics& before,
                                          const PAllocationStatistics& after)
{
    // Built apart, so either input may be this table.
    PAllocationStatistics result;
    bool failed = false;
    for (uint32_t i = 0; i < after.count && !failed; ++i) {
        PAllocationRecord record = after.records[i];
        const PAllocationRecord* earlier = before.find(record);
        if (earlier != nullptr) {
            if (earlier->count == record.count && earlier->bytes == record.bytes) {
                continue;
            }
            record.count -= earlier->count;
            record.bytes -= earlier->bytes;
        }
        failed = result.append(record) != PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < before.count && !failed; ++i) {
        PAllocationRecord record = before.records[i];
        // Keys present in both tables were settled by the first loop, so this one adds just those
        // that disappeared.
        if (after.find(record) == nullptr) {
            record.count = -record.count;
            record.bytes = -record.bytes;
            failed = result.append(record) != PE_RESULT_NO_ERROR;
        }
    }
    // The inputs are no longer read from here on. On failure this table ends up empty, not half
    // filled.
    clear();
    if (failed) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    swap(result);
    return PE_RESULT_NO_ERROR;
}

void PAllocationStatistics::report(int order)
{
    // Sorts the table itself, and equal records keep their present order. Sorting by count and
    // then by bytes thus leaves records of equal bytes ordered by count. An unknown order value
    // prints the table as it stands.
    auto sortBy = [this](auto less) { std::stable_sort(records, records + count, less); };
    switch (order) {
    case kOrderBytesAscending:
        sortBy([](const PAllocationRecord& a, const PAllocationRecord& b) { return a.bytes < b.bytes; });
        break;
    case kOrderBytesDescending:
        sortBy([](const PAllocationRecord& a, const PAllocationRecord& b) { return a.bytes > b.bytes; });
        break;
    case kOrderCountAscending:
        sortBy([](const PAllocationRecord& a, const PAllocationRecord& b) { return a.count < b.count; });
        break;
    case kOrderCountDescending:
        sortBy([](const PAllocationRecord& a, const PAllocationRecord& b) { return a.count > b.count; });
        break;
    default:
        break;
    }
    int64_t totalBytes = 0;
    int64_t totalCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PAllocationRecord& record = records[i];
        // Converted because %lld requires long long, while int64_t may be a different type such as
        // long.
        const long long bytes = record.bytes;
        if (record.type != nullptr) {
            Ruviv::printf("%s (%d) - %lld bytes in %d allocations (%s)\n", textOf(record.file), record.line,
                          bytes, record.count, record.type);
        } else {
            Ruviv::printf("%s (%d) - %lld bytes in %d allocations\n", textOf(record.file), record.line, bytes,
                          record.count);
        }
        totalBytes += record.bytes;
        totalCount += record.count;
    }
    Ruviv::printf("Total %lld bytes in %lld allocations\n", static_cast<long long>(totalBytes),
                  static_cast<long long>(totalCount));
}

void printUnfreedMemoryTotal()
{
    size_t total = 0;
    {
        // The inner block releases the mutex before printing, so output does not hold up threads
        // that are tracking allocations.
        TrackedList& list = trackedList();
        PScopedMutexLock lock(list.mutex);
        for (const PTrackedAllocation* entry = list.first; entry != nullptr; entry = entry->next) {
            total += entry->size;
        }
    }
    if (total != 0) {
        Ruviv::printf("TOTAL UNFREED MEMORY: %zu bytes\n", total);
    }
}

} // namespace Ruviv
