// The leaderboards menu scrolled from the first to the last of 100 rows, each with a name, a score and
// 27 figures (25 level figures, a secret figure and a diamond): the worst frame of the menu's update,
// where rows that fade in make their visuals and rows that fade out delete them, against its peer in
// the same run, the same scroll with the fade bounds so far out that every row keeps its visuals and
// all of them slide. Counters: the worst frame of each in milliseconds, their ratio, and the mean
// frame of each.

#include "Menus/LeaderboardsMenu.h"
#include "Menus/MenuMouse.h"

#include "Application/PlayerInputState.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "framework/FWInputRegistry.h"

#include "BenchWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t kRows = 100;
constexpr int32_t kLevelFigures = 25;
constexpr float kFrameTime = 1.0f / 60.0f;

// A board that answers every request with all of its entries in the call.
class WholeBoard final : public LeaderboardManager
{
public:
    WholeBoard()
    {
        entryCount[kGlobal] = kRows;
        for (int32_t rank = 1; rank <= kRows; ++rank) {
            LeaderboardEntryData entry;
            entry.name = L"Player " + std::to_wstring(rank);
            entry.score = 10000 - rank;
            entry.rank = rank;
            entry.displayRank = rank;
            entry.levelUnlocked.assign(kLevelFigures, true);
            entry.levelBest.assign(kLevelFigures, 40 - rank % 9);
            entry.levelLast.assign(kLevelFigures, 40);
            entry.secretLevelUnlocked = {rank % 2 == 0};
            entry.secretDiamond = {true};
            entries.push_back(entry);
        }
    }
    void uploadScore() override {}
    void requestEntries(LeaderboardCallback* callback, int, int) override
    {
        callback->onLeaderboardEntries(entries);
    }
    bool isBusy() const override { return false; }

private:
    std::vector<LeaderboardEntryData> entries;
};

// The layout of the menu: a name, a score and the 27 figures in one row.
std::string benchLayout()
{
    std::string layout =
        "<menu font=\"menusemibold\" color=\"1a1a33\" highlight=\"d22d61\" itemheight=\"0.1\">"
        "<toggle position=\"0,-0.6\" width=\"0.5\" height=\"0.02\"><text text=\"Friends\"/>"
        "<text text=\"Global\"/></toggle><leaderboardentry itemheight=\"0.12\">"
        "<text tag=\"name\" halign=\"left\" position=\"-1.6,-0.3\" itemheight=\"0.07\"/>"
        "<text tag=\"score\" halign=\"right\" position=\"-0.9,-0.3\" itemheight=\"0.07\"/>";
    for (int32_t i = 0; i < kLevelFigures + 2; ++i) {
        const char* tag = i < kLevelFigures ? "levelman" : i == kLevelFigures ? "secretman" : "diamond";
        const char* texture = i < kLevelFigures    ? "leaderboard_levelman"
                              : i == kLevelFigures ? "leaderboard_secretman"
                                                   : "leaderboard_diamond";
        layout += std::string("<sprite tag=\"") + tag + "\" name=\"" + texture +
                  "\" scale=\"0.4,0.4\" position=\"" + std::to_string(-0.8f + 0.09f * static_cast<float>(i)) +
                  ",-0.3\"/>";
    }
    return layout + "</leaderboardentry></menu>";
}

struct ScrollFrames
{
    double worst = 0.0;
    double total = 0.0;
    int32_t count = 0;
};

// The frames of one scroll over every row: a press of down, then the frames of its slide.
ScrollFrames timeScroll(LeaderboardsMenu& menu)
{
    const PlayerInputState idle;
    const MenuMouse pointer;
    menu.show();
    menu.updateLeaderboards(idle, idle, pointer, kFrameTime);
    const int32_t slideFrames = static_cast<int32_t>(MENU_LIST_SLIDE_TIME / kFrameTime) + 1;
    ScrollFrames frames;
    for (int32_t step = 1; step < kRows; ++step) {
        for (int32_t frame = 0; frame < slideFrames; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            if (frame == 0) {
                menu.selectNext();
            }
            menu.updateLeaderboards(idle, idle, pointer, kFrameTime);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            frames.worst = std::max(frames.worst, seconds);
            frames.total += seconds;
            ++frames.count;
        }
    }
    benchmark::DoNotOptimize(menu.getSelectedRow());
    menu.hide();
    return frames;
}

void BM_LeaderboardsMenuWorstScrollFrameAgainstKeptVisuals(benchmark::State& state)
{
    WholeBoard board;
    LeaderboardManager::setInstance(&board);
    LeaderboardsMenu menu(false);
    menu.load();
    const float lower = MENU_LEADERBOARD_LOWER_FADE_BOUND;
    const float upper = MENU_LEADERBOARD_UPPER_FADE_BOUND;
    double faded = 0.0;
    double kept = 0.0;
    ScrollFrames fadedFrames;
    ScrollFrames keptFrames;
    for (auto _ : state) {
        fadedFrames = timeScroll(menu);
        faded = std::max(faded, fadedFrames.worst);
        MENU_LEADERBOARD_LOWER_FADE_BOUND = 1000.0f;
        MENU_LEADERBOARD_UPPER_FADE_BOUND = 1000.0f;
        keptFrames = timeScroll(menu);
        kept = std::max(kept, keptFrames.worst);
        MENU_LEADERBOARD_LOWER_FADE_BOUND = lower;
        MENU_LEADERBOARD_UPPER_FADE_BOUND = upper;
    }
    LeaderboardManager::setInstance(nullptr);
    state.counters["worst_frame_ms"] = faded * 1e3;
    state.counters["kept_worst_frame_ms"] = kept * 1e3;
    state.counters["faded_over_kept"] = kept > 0.0 ? faded / kept : 0.0;
    // The last scroll's mean frame of each.
    state.counters["mean_frame_ms"] = fadedFrames.total / std::max(fadedFrames.count, 1) * 1e3;
    state.counters["kept_mean_frame_ms"] = keptFrames.total / std::max(keptFrames.count, 1) * 1e3;
}
BENCHMARK(BM_LeaderboardsMenuWorstScrollFrameAgainstKeptVisuals)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A game root of the program's own: the staged root's programs, fonts and textures, and the menu's
// layout.
std::filesystem::path writeRoot()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pimlox-leaderboards-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const std::filesystem::path root = pattern;
    const std::filesystem::path staged(PIMLOX_STAGED_ROOT);
    std::error_code error;
    std::filesystem::create_directories(root / "content/menus", error);
    for (const char* folder : {"content/shaders", "content/fonts", "content/textures", "localization"}) {
        std::filesystem::create_directory_symlink(staged / folder, root / folder, error);
    }
    std::ofstream(root / "content/menus/leaderboardsmenu.xml") << benchLayout();
    return error ? std::filesystem::path() : root;
}

} // namespace

// One window and one menu layer for the whole run (the content catalogue keeps its databases until the
// process ends).
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MenuBench::BenchWindow window(1280, 720);
    const std::filesystem::path root = writeRoot();
    if (!window.isOpen() || root.empty()) {
        std::fprintf(stderr, "no OpenGL window or game root for the leaderboards menu benchmark\n");
        return 1;
    }
    setRootDirectory("file:" + root.string());
    ContentManager::getInstance().init();
    uint32_t database = 0;
    if (Ruviv::PDatabase::createDatabase("leaderboardsbench", nullptr, database) !=
        Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "no menu layer for the leaderboards menu benchmark\n");
        return 1;
    }
    auto scene = std::make_unique<Scene>(database);
    SceneStack::getInstance().pushScene(scene.get());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SceneStack::getInstance().popScene();
    scene.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return 0;
}
