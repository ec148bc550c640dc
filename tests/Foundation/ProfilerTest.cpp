/*
 * Checks the measuring tools: profile entries with running statistics, the HTML report on them,
 * scoped timing, named clock stretches and the memory snapshot. An entry is in the profiler's list
 * while it exists, and record() feeds it one time; a scope does that with its own lifetime. The
 * report is compared as a whole, so no other entry may be alive then. Key state, entry list and
 * tracked allocations are shared by the process, and the tests undo their changes to them.
 */
#include "EngineFilesFixture.h"

#include "Foundation/ClockTiming.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/MemorySnapshot.h"
#include "Foundation/Profiler.h"

#include "keyboard/KeyState.h"

#include "support/PrintCapture.h"

#include "base/PAllocationStatistics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The five counters of an entry together, so that one comparison checks a whole step.
struct EntryState
{
    uint32_t minimum;
    uint32_t maximum;
    uint32_t average;
    uint32_t last;
    uint32_t cumulative;
};

EntryState stateOf(const ProfileEntry& entry)
{
    return {entry.getMinimum(), entry.getMaximum(), entry.getAverage(), entry.getLast(),
            entry.getCumulative()};
}

bool operator==(const EntryState& a, const EntryState& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum && a.average == b.average && a.last == b.last &&
           a.cumulative == b.cumulative;
}

// GoogleTest finds this through the namespace of its argument; without it a failure would show the
// struct as raw bytes.
void PrintTo(const EntryState& s, std::ostream* os)
{
    *os << "{min " << s.minimum << ", max " << s.maximum << ", avg " << s.average << ", last " << s.last
        << ", cumulative " << s.cumulative << "}";
}

TEST(ProfileEntry, AverageMovesATenthOfTheWayInIntegers)
{
    ProfileEntry entry("ten");
    std::vector<uint32_t> averages;
    for (int i = 0; i < 10; ++i) {
        entry.record(100);
        averages.push_back(entry.getAverage());
    }
    // The average starts at 0 and moves by (value - average) / 10 with the remainder dropped: 0 +
    // 100 / 10 = 10, then 10 + 90 / 10 = 19, then 19 + 81 / 10 = 27. It would stop at 91, where 9
    // / 10 adds nothing.
    EXPECT_EQ(averages, (std::vector<uint32_t>{10, 19, 27, 34, 40, 46, 51, 55, 59, 63}));
    EXPECT_EQ(stateOf(entry), (EntryState{100, 100, 63, 100, 1000}));
    entry.record(0);
    EXPECT_EQ(entry.getAverage(), 57u) << "falling: 63 + (0 - 63) / 10 truncates toward zero";
}

TEST(ProfileEntry, RecordsResetsAndClearsWhileZIsHeld)
{
    struct Step
    {
        const char* name;
        uint32_t record;
        bool holdZ;
        EntryState after;
    };
    // An unused entry has the minimum 10000, so the first 20000 leaves it there. 300 moves the
    // average by (300 - 2000) / 10 = -170 to 1830. While the key is held, the recorded value is
    // dropped along with the rest. 4000000000 does not fit a signed 32-bit number, so the average
    // needs wider arithmetic. The total then wraps to 4400000000 - 4294967296 = 105032704.
    const Step steps[] = {
        {"long first", 20000, false, {10000, 20000, 2000, 20000, 20000}},
        {"short", 300, false, {300, 20000, 1830, 300, 20300}},
        {"held Z clears", 500, true, {10000, 0, 0, 0, 0}},
        {"held Z keeps clearing", 700, true, {10000, 0, 0, 0, 0}},
        {"released", 4000000000u, false, {10000, 4000000000u, 400000000, 4000000000u, 4000000000u}},
        {"cumulative wraps", 400000000u, false, {10000, 4000000000u, 400000000, 400000000, 105032704u}},
    };
    ProfileEntry entry("steps");
    EXPECT_EQ(stateOf(entry), (EntryState{10000, 0, 0, 0, 0}));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before record(), which is where the key takes effect.
        Platform::setKeyDown(ProfileEntry::kResetKey, step.holdZ);
        entry.record(step.record);
        EXPECT_EQ(stateOf(entry), step.after);
    }
    // Key state outlives the test, so the key is released for the tests after it.
    Platform::setKeyDown(ProfileEntry::kResetKey, false);
    entry.resetCumulative();
    EXPECT_EQ(entry.getCumulative(), 0u);
    // Clearing the total leaves the other statistics alone, here the maximum.
    EXPECT_EQ(entry.getMaximum(), 4000000000u);
}

std::string readReport()
{
    std::ifstream in(getUserDataFilePath(Profiler::kReportFileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report goes through the engine's file streams.
class ProfilerReport : public FoundationTest::EngineFilesTest
{
};

TEST_F(ProfilerReport, ListsEntriesInConstructionOrder)
{
    const std::string header =
        "<html><head><title>Profile Data</title><meta http-equiv='refresh' content='0.5' >"
        "</head><body><table border='1'><tr><th>Name</th><th>Min</th><th>Max</th>"
        "<th>Avg</th><th>Cumulative</th></tr>";
    const std::string footer = "</table></body></html>";
    // With no entry alive, the report is the header and the footer alone.
    ASSERT_TRUE(Profiler::getInstance().writeReport());
    EXPECT_EQ(readReport(), header + footer);
    {
        ProfileEntry draw("draw");
        ProfileEntry update("update");
        // 120 lifts the average to 12 and 60 adds (60 - 12) / 10 = 4, which gives 16. The total of
        // 180 is printed as 3 and the 7 of update as 0, which fits a whole-number division by 60.
        draw.record(120);
        draw.record(60);
        update.record(7);
        ASSERT_TRUE(Profiler::getInstance().writeReport());
        EXPECT_EQ(readReport(), header +
                                    "<tr><td>draw</td><td>60</td><td>120</td><td>16</td><td>3</td></tr>"
                                    "<tr><td>update</td><td>7</td><td>7</td><td>0</td><td>0</td></tr>" +
                                    footer);
        Profiler::getInstance().resetCumulative();
        EXPECT_EQ(draw.getCumulative(), 0u);
    }
    EXPECT_TRUE(Profiler::getInstance().getEntries().empty()) << "destroyed entries leave the list";
}

TEST(Profiler, ScopesRecordTheirLifetime)
{
    ProfileEntry entry("scope");
    {
        // The scope is built before the stopwatch and ends after it, so its time covers the 2000
        // microseconds waited here. stop() can be called repeatedly and moves the end on each
        // time, which is what lets the loop finish.
        ProfileScope scope(entry);
        Stopwatch busy;
        do {
            busy.stop();
        } while (busy.elapsedMicroseconds() < 2000);
    }
    EXPECT_GE(entry.getLast(), 2000u);
    EXPECT_EQ(entry.getCumulative(), entry.getLast());

    Stopwatch watch;
    watch.stop();
    watch.start();
    EXPECT_EQ(watch.elapsedMicroseconds(), 0u) << "a stop before the start counts nothing";
    EXPECT_EQ(watch.elapsedSeconds(), 0.0f);
}

TEST(ClockTiming, MarksStartAndEndStretches)
{
    startTiming("chunk");
    startTiming("level");
    EXPECT_TRUE(isTiming("chunk"));
    // Ends the stretch that was started last, level, and leaves chunk running.
    stopLastTiming();
    EXPECT_FALSE(isTiming("level"));
    EXPECT_TRUE(isTiming("chunk"));
    stopTiming("chunk");
    EXPECT_FALSE(isTiming("chunk"));
    stopTiming("never started");
}

TEST(MemorySnapshot, ReportsWhatWasAllocatedOrGrewSinceTheSnapshot)
{
    Ruviv::PTrackedAllocation kept{64, "kept.cpp", 1, nullptr};
    Ruviv::PTrackedAllocation freed{32, "freed.cpp", 2, nullptr};
    Ruviv::addTrackedAllocation(&kept);
    Ruviv::addTrackedAllocation(&freed);
    takeMemorySnapshot();
    Ruviv::removeTrackedAllocation(&freed);
    // The same file and line as kept, so the two count as one place: 64 bytes at the snapshot and
    // 80 now are reported as 16 bytes in 1 allocation.
    Ruviv::PTrackedAllocation grown{16, "kept.cpp", 1, nullptr};
    Ruviv::PTrackedAllocation fresh{100, "fresh.cpp", 3, nullptr};
    Ruviv::addTrackedAllocation(&grown);
    Ruviv::addTrackedAllocation(&fresh);
    std::string text;
    {
        TestSupport::PrintCapture capture;
        reportAllocationsSinceSnapshot();
        text = capture.text();
    }
    // The records are local variables, so they leave the tracked list before a failing ASSERT
    // could end the test.
    Ruviv::removeTrackedAllocation(&kept);
    Ruviv::removeTrackedAllocation(&grown);
    Ruviv::removeTrackedAllocation(&fresh);
    EXPECT_NE(text.find("kept.cpp (1) - 16 bytes in 1 allocations\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fresh.cpp (3) - 100 bytes in 1 allocations\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("freed.cpp"), std::string::npos) << "what went away is no new allocation";
    const std::string total = "Total 116 bytes in 2 allocations\n";
    // Guards the subtraction below, which would wrap for a shorter text. The total must be the
    // last line: 16 + 100 = 116 bytes, with nothing taken off for the 32 bytes freed.
    ASSERT_GE(text.size(), total.size());
    EXPECT_EQ(text.substr(text.size() - total.size()), total);
}

} // namespace
