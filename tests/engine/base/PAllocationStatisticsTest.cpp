/*
 * Checks the tables that group tracked allocations by source position and type, the differences
 * between two tables, and the text printed from them. The fixture enters hand-made allocations
 * into the global tracking list and sends printed text to a string. A test tracks entries, takes a
 * snapshot, and then looks up records or compares the text. The list and the print callback are
 * global state, so both are put back after each test.
 */
#include "base/PAllocationStatistics.h"

#include "base/PPrint.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <string>
#include <vector>

namespace {

using Ruviv::PAllocationRecord;
using Ruviv::PAllocationStatistics;
using Ruviv::PTrackedAllocation;

// Appends each message, so a report printed in several calls reads as one text. Tests clear the
// string before a report they want to compare alone.
class CapturedPrint final : public Ruviv::PPrintfCallback
{
public:
    void print(const char* message) override { text += message; }
    std::string text;
};

// Keeps a set of tracked allocations entered for one test and prints into a string.
class AllocationStatisticsTest : public testing::Test
{
protected:
    void SetUp() override { Ruviv::setPrintCallback(&printed); }
    void TearDown() override
    {
        // Entries left in the global list would be counted by the next test, and the callback must
        // be reset before the fixture that owns it is destroyed.
        untrackAll();
        Ruviv::resetPrintCallback();
    }

    // The file and type pointers are stored as given, so they must outlive the entry; the tests
    // pass string literals.
    void track(size_t size, const char* file, int32_t line, const char* type)
    {
        PTrackedAllocation* entry = new PTrackedAllocation;
        entry->size = size;
        entry->file = file;
        entry->line = line;
        entry->type = type;
        Ruviv::addTrackedAllocation(entry);
        entries.push_back(entry);
    }
    // The entry leaves the tracking list before it is deleted, or the list would keep a dangling
    // pointer. Its slot is set to null rather than erased, so the indices of later entries stay
    // valid.
    void untrack(size_t index)
    {
        Ruviv::removeTrackedAllocation(entries[index]);
        delete entries[index];
        entries[index] = nullptr;
    }
    // Skips slots that are already null, so a test can call it and TearDown can call it again.
    void untrackAll()
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] != nullptr) {
                untrack(i);
            }
        }
    }

    CapturedPrint printed;
    std::vector<PTrackedAllocation*> entries;
};

// Null equals only null, and strcasecmp is reached only with two real strings.
bool sameTextWithoutCase(const char* a, const char* b)
{
    return a == nullptr || b == nullptr ? a == b : strcasecmp(a, b) == 0;
}

// Searches by key because the order of records in a snapshot is not something the tests rely on.
// The result points into the table, so it should be used before the table is filled again.
const PAllocationRecord* findRecord(const PAllocationStatistics& table, const char* file, int32_t line,
                                    const char* type)
{
    for (uint32_t i = 0; i < table.getRecordCount(); ++i) {
        const PAllocationRecord& record = table.getRecord(i);
        if (sameTextWithoutCase(record.file, file) && record.line == line &&
            sameTextWithoutCase(record.type, type)) {
            return &record;
        }
    }
    return nullptr;
}

TEST_F(AllocationStatisticsTest, SnapshotGroupsBySourcePositionAndType)
{
    track(100, "a.cpp", 10, "PNode");
    track(50, "A.CPP", 10, "pnode");
    track(30, "a.cpp", 10, nullptr);
    track(20, "a.cpp", 11, "PNode");
    track(5, "b.cpp", 10, nullptr);
    track(7, "b.cpp", 10, nullptr);
    PAllocationStatistics table;
    ASSERT_EQ(table.snapshot(), Ruviv::PE_RESULT_NO_ERROR);

    struct Expected
    {
        const char* file;
        int32_t line;
        const char* type;
        int32_t count;
        int64_t bytes;
    };
    // The first two entries differ only in letter case and merge into 2 allocations of 150 bytes.
    // A missing type or another line makes a separate record, and the two b.cpp entries add up to
    // 5 + 7 = 12.
    const Expected kExpected[] = {{"a.cpp", 10, "PNode", 2, 150},
                                  {"a.cpp", 10, nullptr, 1, 30},
                                  {"a.cpp", 11, "PNode", 1, 20},
                                  {"b.cpp", 10, nullptr, 2, 12}};
    ASSERT_EQ(table.getRecordCount(), 4u);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(testing::Message() << e.file << ":" << e.line << " " << (e.type ? e.type : "(none)"));
        const PAllocationRecord* record = findRecord(table, e.file, e.line, e.type);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->count, e.count);
        EXPECT_EQ(record->bytes, e.bytes);
    }

    // A new snapshot replaces the old records instead of adding to them, and having nothing
    // tracked still counts as success.
    untrackAll();
    ASSERT_EQ(table.snapshot(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(table.getRecordCount(), 0u);
}

TEST_F(AllocationStatisticsTest, DifferenceKeepsChangedNewAndVanishedRecords)
{
    track(10, "same.cpp", 1, nullptr);
    track(10, "same.cpp", 1, nullptr);
    track(40, "grows.cpp", 2, "PMesh");
    track(8, "gone.cpp", 3, nullptr);
    PAllocationStatistics before;
    ASSERT_EQ(before.snapshot(), Ruviv::PE_RESULT_NO_ERROR);
    // Index 3 is the gone.cpp entry, as same.cpp was tracked twice and takes indices 0 and 1.
    untrack(3);
    track(60, "grows.cpp", 2, "PMesh");
    track(16, "new.cpp", 4, "PNode");
    PAllocationStatistics after;
    ASSERT_EQ(after.snapshot(), Ruviv::PE_RESULT_NO_ERROR);

    PAllocationStatistics changes;
    ASSERT_EQ(changes.difference(before, after), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(changes.getRecordCount(), 3u);
    const PAllocationRecord* grows = findRecord(changes, "grows.cpp", 2, "PMesh");
    const PAllocationRecord* added = findRecord(changes, "new.cpp", 4, "PNode");
    ASSERT_NE(grows, nullptr);
    ASSERT_NE(added, nullptr);
    // The difference is after minus before: 2 - 1 = 1 allocation and 100 - 40 = 60 bytes.
    EXPECT_EQ(grows->count, 1);
    EXPECT_EQ(grows->bytes, 60);
    EXPECT_EQ(added->count, 1);
    EXPECT_EQ(added->bytes, 16);
    // Records of before alone come last, negated.
    const PAllocationRecord& gone = changes.getRecord(2);
    EXPECT_STREQ(gone.file, "gone.cpp");
    EXPECT_EQ(gone.count, -1);
    EXPECT_EQ(gone.bytes, -8);
    // Records with the same count and bytes on both sides are dropped, not kept as zeros.
    EXPECT_EQ(findRecord(changes, "same.cpp", 1, nullptr), nullptr);

    // The inputs may be the table itself.
    ASSERT_EQ(after.difference(before, after), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(after.getRecordCount(), 3u);
    // Here one table is both inputs and the result; every record cancels out and the table ends up
    // empty.
    ASSERT_EQ(before.difference(before, before), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(before.getRecordCount(), 0u);
}

TEST_F(AllocationStatisticsTest, ReportPrintsEachRecordAndTheTotal)
{
    // The sizes make byte order and count order disagree: x has 300 bytes in 1 allocation, y has
    // 270 in 3 and z has 500 in 2. A sort by the wrong value therefore shows up in the text.
    track(300, "x.cpp", 5, "PTexture");
    track(90, "y.cpp", 6, nullptr);
    track(90, "y.cpp", 6, nullptr);
    track(90, "y.cpp", 6, nullptr);
    track(250, "z.cpp", 7, "PNode");
    track(250, "z.cpp", 7, "PNode");
    PAllocationStatistics table;
    ASSERT_EQ(table.snapshot(), Ruviv::PE_RESULT_NO_ERROR);

    const std::string x = "x.cpp (5) - 300 bytes in 1 allocations (PTexture)\n";
    const std::string y = "y.cpp (6) - 270 bytes in 3 allocations\n";
    const std::string z = "z.cpp (7) - 500 bytes in 2 allocations (PNode)\n";
    const std::string total = "Total 1070 bytes in 6 allocations\n";
    struct Case
    {
        int order;
        std::string text;
    };
    // Any other order keeps the order the previous report left.
    const Case kCases[] = {
        {PAllocationStatistics::kOrderBytesDescending, z + x + y + total},
        {PAllocationStatistics::kOrderCountAscending, x + z + y + total},
        {PAllocationStatistics::kOrderCountDescending, y + z + x + total},
        {7, y + z + x + total},
        {PAllocationStatistics::kOrderBytesAscending, y + x + z + total},
    };
    // All rows report the same table, and the row with order 7 relies on the order left by the row
    // before it, so rows cannot be moved freely.
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order);
        printed.text.clear();
        table.report(c.order);
        EXPECT_EQ(printed.text, c.text);
    }

    // A table that was never filled still prints its total line.
    PAllocationStatistics empty;
    printed.text.clear();
    empty.report(PAllocationStatistics::kOrderBytesAscending);
    EXPECT_EQ(printed.text, "Total 0 bytes in 0 allocations\n");
}

TEST_F(AllocationStatisticsTest, ReportShowsNegativeDifferences)
{
    track(64, "w.cpp", 9, nullptr);
    PAllocationStatistics before;
    ASSERT_EQ(before.snapshot(), Ruviv::PE_RESULT_NO_ERROR);
    // With nothing tracked the second snapshot is empty, so the difference holds only the negated
    // record of the first.
    untrackAll();
    PAllocationStatistics after;
    ASSERT_EQ(after.snapshot(), Ruviv::PE_RESULT_NO_ERROR);
    PAllocationStatistics changes;
    ASSERT_EQ(changes.difference(before, after), Ruviv::PE_RESULT_NO_ERROR);
    // There is a single record, so the order passed does not affect the text. The first dash in
    // the line is the separator and the second is the minus sign.
    changes.report(0);
    EXPECT_EQ(printed.text, "w.cpp (9) - -64 bytes in -1 allocations\nTotal -64 bytes in -1 allocations\n");
}

TEST_F(AllocationStatisticsTest, UnfreedTotalIsPrintedOnlyWhenBytesRemain)
{
    // Nothing is tracked yet, so there must be no line at all rather than a total of 0. Later the
    // two entries give 100 + 28 = 128 bytes.
    Ruviv::printUnfreedMemoryTotal();
    EXPECT_EQ(printed.text, "");
    track(100, "a.cpp", 1, nullptr);
    track(28, "b.cpp", 2, "PName");
    Ruviv::printUnfreedMemoryTotal();
    EXPECT_EQ(printed.text, "TOTAL UNFREED MEMORY: 128 bytes\n");
    untrack(0);
    untrack(1);
    printed.text.clear();
    Ruviv::printUnfreedMemoryTotal();
    EXPECT_EQ(printed.text, "");
}

} // namespace
