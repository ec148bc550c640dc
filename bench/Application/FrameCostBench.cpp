// What a steady frame of the first level costs the program, and what entering the level again and
// again leaves on its heap: the program itself on a copy of the staged root, offscreen on Mesa's no-op
// driver, so the figures are the game's own work and not the rasteriser's; and the level's frames a
// second under an X server with Mesa's software rasteriser. Each figure is reported beside its limit,
// or beside its peer: the same draws and triangles a frame through plain GL calls (plain_gl_frames).
#include "ScriptText.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
// The program's drawing against the plain GL peer's, on the no-op driver.
constexpr double kRenderRatioLimit = 2.0;
// The plain GL peer's frames a second against the program's, under the X server.
constexpr double kFrameRateRatioLimit = 1.5;
// Frames measured under the X server, after as many played first.
constexpr int kServedFrames = 60;

using BenchScript::drawnFrames;
using BenchScript::frames;
using BenchScript::press;
using BenchScript::readText;

struct Report
{
    double at = 0.0;
    double cpu = 0.0;
    double allocations = -1.0;
    double heapInUse = 0.0;
    double allocatingFrames = 0.0;
    double draws = 0.0;
    double triangles = 0.0;
    int width = 0;
    int height = 0;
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
            reports.back().at = std::stod(line.substr(10));
        } else if (!reports.empty() && line.rfind("cpu ", 0) == 0) {
            reports.back().cpu = std::stod(line.substr(4));
        } else if (!reports.empty() && line.rfind("heap allocations ", 0) == 0) {
            reports.back().allocations = std::stod(line.substr(17));
        } else if (!reports.empty() && line.rfind("heap allocating frames ", 0) == 0) {
            reports.back().allocatingFrames = std::stod(line.substr(23));
        } else if (!reports.empty() && line.rfind("heap in use ", 0) == 0) {
            reports.back().heapInUse = std::stod(line.substr(12));
        } else if (!reports.empty() && line.rfind("draws ", 0) == 0) {
            std::istringstream words(line);
            std::string word;
            words >> word >> reports.back().draws >> word >> reports.back().triangles;
        } else if (!reports.empty() && line.rfind("window ", 0) == 0 && line.find(" size ") != std::string::npos) {
            std::istringstream words(line.substr(line.find(" size ") + 6));
            words >> reports.back().width >> reports.back().height;
        }
    }
    return reports;
}

// Where a run draws: offscreen on the no-op driver, or in a window of an X server (its display
// name) with the software rasteriser.
struct Screen
{
    std::string display;
    bool noop() const { return display.empty(); }
};

// The environment of a run on the screen.
struct ScreenEnvironment
{
    explicit ScreenEnvironment(const Screen& screen)
        : video("SDL_VIDEODRIVER", screen.noop() ? "offscreen" : "x11"),
          display("DISPLAY", screen.noop() ? nullptr : screen.display.c_str()),
          noop("GALLIUM_NOOP", screen.noop() ? "1" : nullptr),
          // No one answers a message box (the X server refuses the swap interval, which the
          // program tells in one).
          unattended("PIMLOX_NONINTERACTIVE", "1")
    {
    }
    TestSupport::ScopedEnvironment video;
    TestSupport::ScopedEnvironment display;
    TestSupport::ScopedEnvironment noop;
    TestSupport::ScopedEnvironment unattended;
};

// Runs the program with the debug keys on (so 'R' enters the level again) into the first level of
// One player, then the play script; the reports it wrote, empty when the run failed.
std::vector<Report> play(const std::string& playScript, const Screen& screen = Screen())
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
    const ScreenEnvironment drawing(screen);
    const TestSupport::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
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

// What the plain GL peer spent a frame, drawing as many draws and triangles on the screen in a
// window of the size; false when it did not run.
struct PeerFrame
{
    double cpu = 0.0;
    double wall = 0.0;
};
bool runPeer(const Report& from, const Report& to, double frameCount, int peerFrames, const Screen& screen,
             PeerFrame& peer)
{
    const long draws = std::lround((to.draws - from.draws) / frameCount);
    const long triangles = std::lround((to.triangles - from.triangles) / frameCount);
    if (draws <= 0 || to.width <= 0 || to.height <= 0) {
        return false;
    }
    const ScreenEnvironment drawing(screen);
    // The peer is a measure, not a subject: what the GL library leaves at its exit is not looked for.
    const TestSupport::ScopedEnvironment leaks("ASAN_OPTIONS", "detect_leaks=0");
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
        {PIMLOX_PLAIN_GL_FRAMES, std::to_string(draws), std::to_string(triangles), std::to_string(peerFrames),
         std::to_string(to.width), std::to_string(to.height)});
    std::istringstream words(outcome.output);
    std::string word;
    words >> word >> peer.cpu >> word >> peer.wall;
    return outcome.exitCode == 0 && peer.cpu > 0.0 && peer.wall > 0.0;
}

// Manual time: the process's CPU a steady frame of Pim walking right, on the no-op driver, split into
// the update (frames updated and not drawn) and the drawing (the rest of a drawn frame). Counters:
// each beside the plain GL peer's CPU a frame for the same draws and triangles, and the drawing's
// ratio to it beside its limit.
void BM_FirstLevelFrameAgainstPlainGL(benchmark::State& state)
{
    for (auto _ : state) {
        const std::vector<Report> reports =
            play("KeyDown(right)\n" + drawnFrames(kSteadyFrames) + "@report\n" + drawnFrames(kSteadyFrames) +
                 "@report\n" + frames(kSteadyFrames) + "@report\n");
        if (reports.size() != 3) {
            state.SkipWithError("the program did not play the level");
            return;
        }
        const double frameCpu = (reports[1].cpu - reports[0].cpu) / kSteadyFrames;
        const double updateCpu = (reports[2].cpu - reports[1].cpu) / kSteadyFrames;
        const double renderCpu = frameCpu - updateCpu;
        PeerFrame peer;
        if (!runPeer(reports[0], reports[1], kSteadyFrames, kSteadyFrames, Screen(), peer)) {
            state.SkipWithError("the plain GL peer did not run");
            return;
        }
        state.SetIterationTime(frameCpu);
        state.counters["frame_cpu_ms"] = frameCpu * 1000.0;
        state.counters["update_cpu_ms"] = updateCpu * 1000.0;
        state.counters["render_cpu_ms"] = renderCpu * 1000.0;
        state.counters["plain_gl_cpu_ms"] = peer.cpu * 1000.0;
        state.counters["render_ratio"] = renderCpu / peer.cpu;
        state.counters["render_ratio_limit"] = kRenderRatioLimit;
        state.counters["draws_per_frame"] = (reports[1].draws - reports[0].draws) / kSteadyFrames;
        state.counters["triangles_per_frame"] = (reports[1].triangles - reports[0].triangles) / kSteadyFrames;
    }
}
BENCHMARK(BM_FirstLevelFrameAgainstPlainGL)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An X server of its own on a display it picks, for the life of the object; display() is empty when
// it did not start within a minute.
class XServer
{
public:
    XServer()
    {
        // The server writes its display number on the pipe's write end, which it inherits.
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        (void)fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> arguments = {"Xvfb",   "-displayfd", fd,         "-screen",
                                              "0",      "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            server = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        char c = 0;
        while (c != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd ready{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1 ||
                read(fds[0], &c, 1) != 1) {
                break;
            }
            if (c != '\n') {
                number += c;
            }
        }
        close(fds[0]);
        if (!number.empty() && c == '\n') {
            name = ":" + number;
        }
    }
    ~XServer()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            int status = 0;
            waitpid(server, &status, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return name; }

private:
    pid_t server = -1;
    std::string name;
};

// Manual time: the wall time of a frame of Pim walking right in the first level, in a window of an X
// server of its own, drawn by Mesa's software rasteriser. Counters: the program's frames a second and
// the plain GL peer's for the same draws and triangles in a window of the same size on the same
// server, and their ratio beside its limit.
void BM_FirstLevelFramesPerSecondUnderX(benchmark::State& state)
{
    for (auto _ : state) {
        const XServer server;
        if (server.display().empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        const Screen screen{server.display()};
        const std::vector<Report> reports =
            play("KeyDown(right)\n" + drawnFrames(kServedFrames / 2) + "@report\n" + drawnFrames(kServedFrames) +
                     "@report\n",
                 screen);
        if (reports.size() != 2 || reports[1].at <= reports[0].at) {
            state.SkipWithError("the program did not play the level under the X server");
            return;
        }
        const double frameSeconds = (reports[1].at - reports[0].at) / kServedFrames;
        PeerFrame peer;
        if (!runPeer(reports[0], reports[1], kServedFrames, kServedFrames, screen, peer)) {
            state.SkipWithError("the plain GL peer did not run under the X server");
            return;
        }
        state.SetIterationTime(frameSeconds);
        state.counters["frames_per_second"] = 1.0 / frameSeconds;
        state.counters["plain_gl_frames_per_second"] = 1.0 / peer.wall;
        state.counters["frame_rate_ratio"] = frameSeconds / peer.wall;
        state.counters["frame_rate_ratio_limit"] = kFrameRateRatioLimit;
    }
}
BENCHMARK(BM_FirstLevelFramesPerSecondUnderX)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
