/*
 * Compares the engine's current allocation statistics with those kept from an earlier call. The
 * kept statistics live in a function static that both functions share; a report measures from the
 * last snapshot taken, not from the previous report.
 */
#include "Foundation/MemorySnapshot.h"

#include "base/PAllocationStatistics.h"
#include "base/PPrint.h"

#include <cstdint>

namespace {

Ruviv::PAllocationStatistics& snapshot()
{
    static Ruviv::PAllocationStatistics statistics;
    return statistics;
}

} // namespace

void takeMemorySnapshot()
{
    if (snapshot().snapshot() != Ruviv::PE_RESULT_NO_ERROR) {
        Ruviv::printf("memory snapshot: out of memory, the snapshot is empty\n");
    }
}

void reportAllocationsSinceSnapshot()
{
    Ruviv::PAllocationStatistics now;
    Ruviv::PAllocationStatistics growth;
    if (now.snapshot() != Ruviv::PE_RESULT_NO_ERROR ||
        growth.difference(snapshot(), now) != Ruviv::PE_RESULT_NO_ERROR) {
        Ruviv::printf("memory snapshot: out of memory, no report\n");
        return;
    }
    int64_t totalBytes = 0;
    int64_t totalCount = 0;
    for (uint32_t i = 0; i < growth.getRecordCount(); ++i) {
        const Ruviv::PAllocationRecord& record = growth.getRecord(i);
        // A site that shrank from 300 to 200 bytes is skipped, so the total sums the growth and is
        // not the net change.
        if (record.bytes <= 0) {
            continue;
        }
        Ruviv::printf("%s (%d) - %lld bytes in %d allocations\n", record.file != nullptr ? record.file : "?",
                      record.line, static_cast<long long>(record.bytes), record.count);
        totalBytes += record.bytes;
        // Two 10-byte blocks replaced by one of 50 give +30 bytes but -1 block; such a site adds 0
        // to the count.
        totalCount += record.count > 0 ? record.count : 0;
    }
    Ruviv::printf("Total %lld bytes in %lld allocations\n", static_cast<long long>(totalBytes),
                  static_cast<long long>(totalCount));
}
