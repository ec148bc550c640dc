// The frame of the first level in play, as the program draws it, with its characters and enemies
// animated, against the same frames with the animation switched off in the constants.
#include "ScriptText.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Frames 10 to 50 of the walk.
constexpr int kMeasuredFrames = 40;

using BenchScript::drawnFrames;
using BenchScript::frames;
using BenchScript::press;
using BenchScript::readText;

// The seconds a frame (update and drawing) of Pim's walk right takes in the program on a copy of the
// staged root, offscreen: the median time between the reports of the measured frames; 0 when the run
// failed.
double secondsPerFrame(bool animated)
{
    TestSupport::TempDir folder;
    const std::string root = folder.file("root");
    std::filesystem::copy(PIMLOX_STAGED_ROOT, root, std::filesystem::copy_options::recursive);
    std::string constants = readText(root + "/constants/constants.txt");
    const std::pair<std::string, std::string> settings[] = {{"bool disable_all_debug_stuff = ", "false"},
                                                            {"bool skip_splash_screens = ", "true"},
                                                            {"bool clear_background = ", "false"},
                                                            {"bool disable_animation = ", animated ? "false" : "true"}};
    for (const auto& [line, value] : settings) {
        const size_t at = constants.find(line);
        if (at == std::string::npos) {
            return 0.0;
        }
        const size_t from = at + line.size();
        constants.replace(from, constants.find_first_of("\r\n", from) - from, value);
    }
    std::ofstream(root + "/constants/constants.txt", std::ios::binary | std::ios::trunc) << constants;
    const std::string report = folder.file("report.txt");
    // The changed constants bring the data check's message, which is answered; then One player.
    // Every measured frame is followed by a report, the last one read back as well, so that its time
    // waits for the drawing.
    std::string measured;
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        measured += "Animate(0.016)\nRenderFrame(" +
                    (frame + 1 == kMeasuredFrames ? folder.file("last.bmp") : std::string()) + ")\nReport(" +
                    report + ")\n";
    }
    const std::string script = frames(14) + press("return") + frames(30) + press("return") + frames(5) +
                               press("return") + "AwaitLoading(60)\nKeyDown(right)\n" + drawnFrames(10) +
                               "Report(" + report + ")\n" + measured + "Quit()\n";
    std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << script;
    const TestSupport::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("user").c_str());
    const TestSupport::ScopedEnvironment gameRoot("PIMLOX_ROOT", root.c_str());
    const TestSupport::ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    const TestSupport::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    const TestSupport::ScopedEnvironment seed("PIMLOX_RANDOM_SEED", "7");
    // Under the sanitizers the driver's own leaks are left out.
    const TestSupport::ScopedEnvironment leaks("LSAN_OPTIONS",
                                               (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str());
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
    std::vector<double> times;
    std::istringstream lines(readText(report));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("report at ", 0) == 0) {
            times.push_back(std::stod(line.substr(10)));
        }
    }
    if (outcome.exitCode != 0 || times.size() != kMeasuredFrames + 1) {
        return 0.0;
    }
    // The median frame: a frame that waits for a chunk to be read is not the frame measured here.
    std::vector<double> durations;
    for (size_t i = 1; i < times.size(); ++i) {
        durations.push_back(times[i] - times[i - 1]);
    }
    std::nth_element(durations.begin(), durations.begin() + durations.size() / 2, durations.end());
    return durations[durations.size() / 2];
}

// Manual time: a frame with animation; the counters give the frame without it and the ratio (the goal
// is at most 1.3).
void BM_FirstLevelFrameAnimatedAgainstStill(benchmark::State& state)
{
    for (auto _ : state) {
        const double animated = secondsPerFrame(true);
        const double still = secondsPerFrame(false);
        if (animated <= 0.0 || still <= 0.0) {
            state.SkipWithError("the program did not play the level");
            return;
        }
        state.SetIterationTime(animated);
        state.counters["animated_ms"] = animated * 1000.0;
        state.counters["still_ms"] = still * 1000.0;
        state.counters["ratio"] = animated / still;
    }
}
BENCHMARK(BM_FirstLevelFrameAnimatedAgainstStill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
