#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// One entry of the engine's list of tracked allocations, kept by whoever made the allocation
// (typically inside its header) from addTrackedAllocation until removeTrackedAllocation. file and
// type are static texts (source positions and type names); type may be null.
struct PTrackedAllocation
{
    size_t size = 0;
    const char* file = nullptr;
    int32_t line = 0;
    const char* type = nullptr;
    PTrackedAllocation* previous = nullptr;
    PTrackedAllocation* next = nullptr;
};

// Enters an allocation in the tracked list / takes it out again. Any thread, internally locked.
void addTrackedAllocation(PTrackedAllocation* allocation);
void removeTrackedAllocation(PTrackedAllocation* allocation);

// Tracked allocations of one source position and type: their number and bytes (negative in a
// difference when allocations went away). The texts are the tracked entries' static texts.
struct PAllocationRecord
{
    const char* file = nullptr;
    int32_t line = 0;
    const char* type = nullptr;
    int32_t count = 0;
    int64_t bytes = 0;
};

// A table of tracked allocations grouped by source position and type, for diagnostics: taken from
// the tracked list, compared between two moments and printed. Not synchronised.
class PAllocationStatistics
{
public:
    // Orders of report.
    static constexpr int kOrderBytesAscending = 1;
    static constexpr int kOrderBytesDescending = 2;
    static constexpr int kOrderCountAscending = 3;
    static constexpr int kOrderCountDescending = 4;

    PAllocationStatistics() = default;
    ~PAllocationStatistics();
    PAllocationStatistics(const PAllocationStatistics&) = delete;
    PAllocationStatistics& operator=(const PAllocationStatistics&) = delete;

    // Fills the table from the tracked list: one record per file (compared without case), line
    // and type (both null or equal without case). PE_RESULT_OUT_OF_MEMORY without memory, the table then
    // empty.
    PResult snapshot();
    // Fills the table with after minus before: records only in after as they are, records in
    // both whose count or bytes differ with the differences, records only in before negated.
    // before and after may be this table. PE_RESULT_OUT_OF_MEMORY without memory, the table then empty.
    PResult difference(const PAllocationStatistics& before, const PAllocationStatistics& after);
    // Sorts the records by order (one of the kOrder constants; any other value keeps the table's
    // order) and prints one line per record and a total line through Ruviv::printf.
    void report(int order);

    uint32_t getRecordCount() const { return count; }
    // Record index, below getRecordCount.
    const PAllocationRecord& getRecord(uint32_t index) const { return records[index]; }

private:
    PAllocationRecord* find(const PAllocationRecord& key) const;
    PResult append(const PAllocationRecord& record);
    void clear();
    void swap(PAllocationStatistics& other);

    PAllocationRecord* records = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// Prints "TOTAL UNFREED MEMORY: <n> bytes" when the tracked allocations still hold bytes;
// nothing when they hold none.
void printUnfreedMemoryTotal();

} // namespace Ruviv
