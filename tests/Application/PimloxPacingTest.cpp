#include "StagedProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// What one Report line set says of the program's clock, frames and processor time.
struct Sample
{
    double at = 0.0;
    double frames = 0.0;
    double cpu = 0.0;
    // Seconds the main thread was ready to run but waited for a processor; negative when not told.
    double waited = -1.0;
};

std::vector<Sample> readSamples(const std::string& report)
{
    std::vector<Sample> samples;
    std::istringstream lines(report);
    std::string key;
    while (lines >> key) {
        if (key == "report") {
            samples.emplace_back();
            lines >> key >> samples.back().at;
        } else if (key == "frames" && !samples.empty()) {
            lines >> samples.back().frames;
        } else if (key == "cpu" && !samples.empty()) {
            lines >> samples.back().cpu;
        } else if (key == "processor" && !samples.empty()) {
            lines >> key >> samples.back().waited;
        }
        std::getline(lines, key);
    }
    return samples;
}

// The values of the lines that start with key, in order.
std::vector<double> valuesOf(const std::string& report, const std::string& key)
{
    std::vector<double> values;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) == 0) {
            values.push_back(std::stod(line.substr(key.size())));
        }
    }
    return values;
}

// Frames as the program's loop runs them: the update, then the drawing.
std::string drawnFrames(int count)
{
    std::string text;
    for (int frame = 0; frame < count; ++frame) {
        text += "Animate(0.016)\nRenderFrame()\n";
    }
    return text;
}

// The game on Mesa's no-op driver, whose swap never waits for a display and whose drawing costs
// nothing, so what the process spends is the game's own.
class PimloxPacing : public ApplicationTest::StagedProgram
{
protected:
    PimloxPacing() : noop("GALLIUM_NOOP", "1"), unattended("PIMLOX_NONINTERACTIVE", "1") {}

    // The menus as the frame benchmarks walk them, to the first level of One player, in a window
    // without antialiasing.
    void setUpForTheFirstLevel()
    {
        writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                              {"bool skip_splash_screens = ", "true"},
                                                              {"bool clear_background = ", "false"}}));
        std::filesystem::create_directories(folder.file("user/pimlox"));
        std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
    }

    TestSupport::ScopedEnvironment noop;
    TestSupport::ScopedEnvironment unattended;
};

} // namespace

// Left alone, the main menu draws about one frame per refresh of a 60 Hz display and uses a small
// share of one processor, instead of drawing as fast as the machine lets it. On a machine busy with
// other work a period of five seconds can lose frames to a late wake-up, but never gains any and
// never spends more frames: each period must stay under 70 frames a second and under half a processor
// (a frame of the sanitizer build costs about 3.5 ms, 0.2 of a processor at 60 a second, and shared
// caches on a busy machine stretch that; a loop that does not pace takes a whole processor). Nor may
// the pacing itself hold frames back: over the time the program had (the period less what its main
// thread spent ready to run but waiting for a processor, which the scheduler counts), at least one
// of three periods must pass 45 frames a second, above the 30 of a pacer that waits two refreshes and
// the 20 of a window in the background, however busy the machine is.
TEST_F(PimloxPacing, TheMainMenuLeftAloneDrawsAtTheDisplaysRateAndSitsAlmostIdle)
{
    const std::string report = folder.file("report.txt");
    std::string script = "AwaitSound(60)\nAwaitState(2 60)\nRun(30)\n";
    constexpr int kPeriods = 3;
    for (int period = 0; period < kPeriods; ++period) {
        script += "Report(" + report + ")\nUnscripted(5)\n";
    }
    script += "Report(" + report + ")\nQuit\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::vector<Sample> samples = readSamples(readText(report));
    ASSERT_EQ(samples.size(), kPeriods + 1u) << readText(report);
    double fastest = 0.0;
    for (size_t i = 1; i < samples.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "period " << i);
        const double seconds = samples[i].at - samples[i - 1].at;
        ASSERT_GT(seconds, 4.9);
        ASSERT_GE(samples[i - 1].waited, 0.0) << "the scheduler tells how long the thread waited";
        const double waited = samples[i].waited - samples[i - 1].waited;
        ASSERT_GE(waited, 0.0);
        // Two of the frames between the reports are the script's: the Report and the Unscripted.
        const double frames = samples[i].frames - samples[i - 1].frames - 2.0;
        const double rate = frames / seconds;
        const double cores = (samples[i].cpu - samples[i - 1].cpu) / seconds;
        const double given = frames / std::max(seconds - waited, 1e-3);
        RecordProperty("period" + std::to_string(i), std::to_string(rate) + " frames/s, " + std::to_string(given) +
                                                         " frames/s of the time given, " + std::to_string(cores) +
                                                         " cores, " + std::to_string(waited) + " s waited");
        EXPECT_LT(rate, 70.0);
        EXPECT_LT(cores, 0.5);
        fastest = std::max(fastest, given);
    }
    EXPECT_GE(fastest, 45.0);
}

// In the first level, with both characters standing, the program's frames take no block of the heap:
// every list a frame fills is one its owner keeps. Of 200 drawn frames after 200 played, only those
// on which something happens in the level (a fin that falls makes and drops its effect) may allocate;
// a list made per call anywhere in the frame's path would make each of them allocate.
TEST_F(PimloxPacing, SteadyFramesOfTheFirstLevelTakeNoHeapBlocks)
{
    setUpForTheFirstLevel();
    const std::string report = folder.file("report.txt");
    // The message that the constants are not as shipped, then Play and One player.
    const std::string script = frames(14) + press("return") + frames(30) + press("return") + frames(5) +
                               press("return") + "AwaitLoading(60)\n" + drawnFrames(200) + "Report(" + report +
                               ")\n" + drawnFrames(200) + "Report(" + report + ")\nQuit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::string text = readText(report);
    ASSERT_NE(text.find("level w1_1.txt"), std::string::npos) << text;
    const std::vector<double> allocating = valuesOf(text, "heap allocating frames ");
    ASSERT_EQ(allocating.size(), 2u) << text;
    const std::vector<double> allocations = valuesOf(text, "heap allocations ");
    RecordProperty("allocations", std::to_string(allocations[1] - allocations[0]));
    RecordProperty("allocating frames", std::to_string(allocating[1] - allocating[0]));
    EXPECT_LE(allocating[1] - allocating[0], 10.0) << "of 200 frames";
}

// Entering the first level again and again leaves the heap as it was: of six entries in one process
// ('R', a debug key, enters the level again), the heap in use after the sixth is within 1 MB of what
// it was after the second (the first entry fills caches that stay). Mesa's software rasteriser draws
// here, not the no-op driver: that one never frees the storage of a buffer that a draw has read once
// the buffer is deleted or given new storage, so under it the heap grows by the driver's own doing
// (a plain GL program that makes, draws and deletes buffers grows the same way there, and not here).
TEST_F(PimloxPacing, EnteringTheFirstLevelSixTimesLeavesTheHeapAsItWas)
{
    const TestSupport::ScopedEnvironment rasteriser("GALLIUM_NOOP", nullptr);
    setUpForTheFirstLevel();
    const std::string report = folder.file("report.txt");
    constexpr int kEntries = 6;
    // The software rasteriser draws every frame of a load: on a busy machine of two processors, under
    // the sanitizers, a load takes up to about 20 s.
    const std::string load = "AwaitLoading(300)\n";
    std::string script = frames(14) + press("return") + frames(30) + press("return") + frames(5) + press("return") +
                         load + drawnFrames(10) + "Report(" + report + ")\n";
    for (int entry = 1; entry < kEntries; ++entry) {
        script += "Keypress(R)\n" + frames(2) + load + drawnFrames(10) + "Report(" + report + ")\n";
    }
    const TestSupport::ChildOutcome outcome = runScript(script + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::string text = readText(report);
    const std::vector<double> heap = valuesOf(text, "heap in use ");
    ASSERT_EQ(heap.size(), static_cast<size_t>(kEntries)) << text;
    // Every report was made in the level, each after a load of its own: an entry numbers the level's
    // objects on from the last entry's.
    std::vector<double> firstObjects;
    std::istringstream lines(text);
    std::string line;
    bool inLevel = false;
    size_t levels = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("report at ", 0) == 0) {
            inLevel = false;
            firstObjects.push_back(-1.0);
        } else if (line == "level w1_1.txt") {
            inLevel = true;
            ++levels;
        } else if (line.rfind("object ", 0) == 0 && !firstObjects.empty() && firstObjects.back() < 0.0) {
            firstObjects.back() = std::stod(line.substr(7));
        }
    }
    EXPECT_TRUE(inLevel);
    EXPECT_EQ(levels, static_cast<size_t>(kEntries)) << text;
    for (size_t entry = 1; entry < firstObjects.size(); ++entry) {
        EXPECT_GT(firstObjects[entry], firstObjects[entry - 1]) << "entry " << entry + 1 << " was not a new entry";
    }
    std::string entries;
    for (double bytes : heap) {
        entries += std::to_string(bytes / 1048576.0) + " MB ";
    }
    RecordProperty("heap", entries);
    EXPECT_LE(heap[kEntries - 1] - heap[1], 1024.0 * 1024.0) << entries;
}
