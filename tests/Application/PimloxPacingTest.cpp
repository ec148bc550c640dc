#include "StagedProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ApplicationTest::readText;

// What one Report line set says of the program's clock, frames and processor time.
struct Sample
{
    double at = 0.0;
    double frames = 0.0;
    double cpu = 0.0;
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
        }
        std::getline(lines, key);
    }
    return samples;
}

// The game on Mesa's no-op driver, whose swap never waits for a display and whose drawing costs
// nothing, so what the process spends is the game's own.
class PimloxPacing : public ApplicationTest::StagedProgram
{
protected:
    PimloxPacing() : noop("GALLIUM_NOOP", "1"), unattended("PIMLOX_NONINTERACTIVE", "1") {}

    TestSupport::ScopedEnvironment noop;
    TestSupport::ScopedEnvironment unattended;
};

} // namespace

// Left alone, the main menu draws about one frame per refresh of a 60 Hz display and uses a small
// share of one processor, instead of drawing as fast as the machine lets it. On a machine busy with
// other work a period of five seconds can lose frames to a late wake-up, but never gains any and
// never spends more frames: each period must stay under 70 frames a second and under half a processor
// (a frame of the sanitizer build costs about 3.5 ms, 0.2 of a processor at 60 a second, and shared
// caches on a busy machine stretch that; a loop that does not pace takes a whole processor). At least
// one of three must pass 30 frames a second, well above the 20 a second of a window in the background
// and far enough below 60 that a machine busy with other tests does not take the frames it needs.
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
        // Two of the frames between the reports are the script's: the Report and the Unscripted.
        const double rate = (samples[i].frames - samples[i - 1].frames - 2.0) / seconds;
        const double cores = (samples[i].cpu - samples[i - 1].cpu) / seconds;
        RecordProperty("period" + std::to_string(i), std::to_string(rate) + " frames/s, " + std::to_string(cores) + " cores");
        EXPECT_LT(rate, 70.0);
        EXPECT_LT(cores, 0.5);
        fastest = std::max(fastest, rate);
    }
    EXPECT_GE(fastest, 30.0);
}
