// What a steady frame of the first level costs the program, and what entering the level again and
// again leaves on its heap: the program itself on a copy of the staged root, offscreen on Mesa's no-op
// driver, so the figures are the game's own work and not the rasteriser's. Each figure is reported
// beside its limit.
#include "ScriptText.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Steady frames measured, after as many played first.
constexpr int kSteadyFrames = 200;
// Entries of the level in one run.
constexpr int kEntries = 6;
constexpr double kAllocationLimit = 0.0;
constexpr double kFrameCpuLimitMs = 1.5;
constexpr double kHeapGrowthLimitBytes = 1024.0 * 1024.0;

using BenchScript::drawnFrames;
using BenchScript::frames;
using BenchScript::press;
using BenchScript::readText;

struct Report
{
    double cpu = 0.0;
    double allocations = -1.0;
    double heapInUse = 0.0;
    double allocatingFrames = 0.0;
};

// The reports of a run, in order.
std::vector<Report> readReports(const std::string& path)
{
    std::vector<Report> reports;
    std::istringstream lines(readText(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("report at ", 0) == 0) {
            reports.emplace_back();
        } else if (!reports.empty() && line.rfind("cpu ", 0) == 0) {
            reports.back().cpu = std::stod(line.substr(4));
        } else if (!reports.empty() && line.rfind("heap allocations ", 0) == 0) {
            reports.back().allocations = std::stod(line.substr(17));
        } else if (!reports.empty() && line.rfind("heap allocating frames ", 0) == 0) {
            reports.back().allocatingFrames = std::stod(line.substr(23));
        } else if (!reports.empty() && line.rfind("heap in use ", 0) == 0) {
            reports.back().heapInUse = std::stod(line.substr(12));
        }
    }
    return reports;
}

// Runs the program with the debug keys on (so 'R' enters the level again) into the first level of
// One player, then the play script; the reports it wrote, empty when the run failed.
std::vector<Report> play(const std::string& playScript)
{
    TestSupport::TempDir folder;
    const std::string root = folder.file("root");
    std::filesystem::copy(PIMLOX_STAGED_ROOT, root, std::filesystem::copy_options::recursive);
    std::string constants = readText(root + "/constants/constants.txt");
    const std::pair<std::string, std::string> settings[] = {{"bool disable_all_debug_stuff = ", "false"},
                                                            {"bool skip_splash_screens = ", "true"},
                                                            {"bool clear_background = ", "false"}};
    for (const auto& [line, value] : settings) {
        const size_t at = constants.find(line);
        if (at == std::string::npos) {
            return {};
        }
        const size_t from = at + line.size();
        constants.replace(from, constants.find_first_of("\r\n", from) - from, value);
    }
    std::ofstream(root + "/constants/constants.txt", std::ios::binary | std::ios::trunc) << constants;
    // A window without antialiasing.
    std::filesystem::create_directories(folder.file("user/pimlox"));
    std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\x01\x01\x00", 3);
    std::string script = frames(14) + press("return") + frames(30) + press("return") + frames(5) + press("return") +
                         "AwaitLoading(60)\n";
    const std::string report = "Report(" + folder.file("report.txt") + ")\n";
    size_t at = 0;
    std::string body = playScript;
    while ((at = body.find("@report\n", at)) != std::string::npos) {
        body.replace(at, 8, report);
        at += report.size();
    }
    std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << script + body + "Quit()\n";
    const TestSupport::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("user").c_str());
    const TestSupport::ScopedEnvironment gameRoot("PIMLOX_ROOT", root.c_str());
    const TestSupport::ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    const TestSupport::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    const TestSupport::ScopedEnvironment noop("GALLIUM_NOOP", "1");
    const TestSupport::ScopedEnvironment seed("PIMLOX_RANDOM_SEED", "7");
    const TestSupport::ScopedEnvironment leaks("LSAN_OPTIONS",
                                               (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str());
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
    if (outcome.exitCode != 0) {
        return {};
    }
    return readReports(folder.file("report.txt"));
}

// Manual time: the process's CPU a steady frame of Pim walking right. Counters: that CPU and the heap
// blocks a frame allocates, each beside its limit, and the share of the frames that allocated at all
// (the diamonds Pim takes on the way make and drop their effects). Two reports in a row measure what a
// report itself allocates, which is taken off.
void BM_FirstLevelSteadyFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const std::vector<Report> reports =
            play("KeyDown(right)\n" + drawnFrames(kSteadyFrames) + "@report\n@report\n" + drawnFrames(kSteadyFrames) +
                 "@report\n");
        if (reports.size() != 3 || reports[0].allocations < 0.0) {
            state.SkipWithError("the program did not play the level or does not count its heap");
            return;
        }
        const double reportAllocations = reports[1].allocations - reports[0].allocations;
        const double frameCpu = (reports[2].cpu - reports[1].cpu) / kSteadyFrames;
        state.SetIterationTime(frameCpu);
        state.counters["frame_cpu_ms"] = frameCpu * 1000.0;
        state.counters["frame_cpu_limit_ms"] = kFrameCpuLimitMs;
        state.counters["allocations_per_frame"] =
            (reports[2].allocations - reports[1].allocations - reportAllocations) / kSteadyFrames;
        state.counters["allocations_limit"] = kAllocationLimit;
        state.counters["allocating_frames_share"] =
            (reports[2].allocatingFrames - reports[1].allocatingFrames) / kSteadyFrames;
    }
}
BENCHMARK(BM_FirstLevelSteadyFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Manual time: the heap's growth from the second entry of the level to the sixth ('R' enters it again),
// in bytes, beside its limit; the counters give the heap in use after each entry.
void BM_FirstLevelEnteredSixTimesHeapGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        std::string script = drawnFrames(60) + "@report\n";
        for (int entry = 1; entry < kEntries; ++entry) {
            script += "Keypress(R)\n" + frames(2) + "AwaitLoading(60)\n" + drawnFrames(60) + "@report\n";
        }
        const std::vector<Report> reports = play(script);
        if (reports.size() != kEntries) {
            state.SkipWithError("the program did not enter the level six times");
            return;
        }
        const double growth = reports[kEntries - 1].heapInUse - reports[1].heapInUse;
        state.SetIterationTime(growth > 0.0 ? growth * 1e-9 : 0.0);
        for (int entry = 0; entry < kEntries; ++entry) {
            state.counters["heap_mb_entry" + std::to_string(entry + 1)] = reports[entry].heapInUse / 1048576.0;
        }
        state.counters["growth_mb"] = growth / 1048576.0;
        state.counters["growth_limit_mb"] = kHeapGrowthLimitBytes / 1048576.0;
    }
}
BENCHMARK(BM_FirstLevelEnteredSixTimesHeapGrowth)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
