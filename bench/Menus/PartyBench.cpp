// A frame of the end sequence's party at 1280 x 720 on Mesa, zoomed out to 200 units: the popups (the
// fader and the rolling credits), the director (the two dancing figures and the palette blend), the
// game's timers and the client world's layers and the popups drawn; against its peer in the same run,
// the same frame with the director idle. Counters: milliseconds of each frame and the party's over the
// idle one's.

#include "Menus/FinalSequenceDirector.h"

#include "Client/Client.h"

#include "Application/State.h"
#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Timer.h"

#include "core/PDatabase.h"
#include "framework/FWInputRegistry.h"
#include "framework/PApplication.h"
#include "render/PRenderInterface.h"

#include "BenchWindow.h"
#include "../../tests/Menus/RegionLevel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr float kFrameTime = 1.0f / 60.0f;

// A game state whose layers are the client world's.
class PartyState final : public State
{
public:
    explicit PartyState(const std::vector<uint32_t>& layers) { databases = layers; }
};

struct Party
{
    MenuBench::BenchWindow* window = nullptr;
    std::vector<uint32_t> layers;
    std::unique_ptr<FinalSequenceDirector> director;
    double partyMilliseconds = 0.0;
};
Party* party = nullptr;

// One frame as the program runs it (the popups, the director in the game state's step, the timers),
// then the state's and the popups' layers drawn and read back, so the frame is finished before the
// next starts.
void runFrame(benchmark::State& state)
{
    StateManager& states = StateManager::getInstance();
    states.update(kFrameTime);
    party->director->update(kFrameTime);
    TimerManager::getInstance().update(kFrameTime);
    if (!party->window->drawFrame(states.getRenderLayers())) {
        state.SkipWithError("the window is not 1280 x 720");
    }
}

// The seconds the benchmark's frames took.
double timedFrames(benchmark::State& state)
{
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runFrame(state);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return seconds;
}

void BM_PartyFrameAtZoom200(benchmark::State& state)
{
    if (party->director->getState() != FinalSequenceDirector::kParty) {
        party->director->start();
        for (int frame = 0; frame < 2000 && party->director->getState() != FinalSequenceDirector::kParty;
             ++frame) {
            runFrame(state);
        }
        // Into the party far enough for the credits to roll.
        for (int frame = 0; frame < 90; ++frame) {
            runFrame(state);
        }
    }
    if (party->director->getState() != FinalSequenceDirector::kParty || !party->director->areCreditsShown()) {
        state.SkipWithError("the party did not start");
        return;
    }
    const double seconds = timedFrames(state);
    party->partyMilliseconds = seconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["frame_ms"] = party->partyMilliseconds;
}
BENCHMARK(BM_PartyFrameAtZoom200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same frame after the director was reset, its popups gone and its figures deleted.
void BM_IdleDirectorFrame(benchmark::State& state)
{
    if (party->director->getState() != FinalSequenceDirector::kIdle) {
        party->director->reset();
        for (int frame = 0; frame < 200 && StateManager::getInstance().getPopups().hasPopups(); ++frame) {
            runFrame(state);
        }
    }
    const double idleMilliseconds = timedFrames(state) / static_cast<double>(state.iterations()) * 1e3;
    state.counters["frame_ms"] = idleMilliseconds;
    state.counters["party_over_idle"] =
        idleMilliseconds > 0.0 ? party->partyMilliseconds / idleMilliseconds : 0.0;
}
BENCHMARK(BM_IdleDirectorFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One window for the whole run (the content catalogue keeps its databases until the process ends), on
// the tree's staged root, with a client world for the camera, the palettes and the figures' layer.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MenuBench::BenchWindow window(kWidth, kHeight);
    if (!window.isOpen()) {
        std::fprintf(stderr, "no OpenGL window for the party benchmark\n");
        return 1;
    }
    Party world;
    world.window = &window;
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    auto context = std::make_unique<GameContext>(
        &window.application(), 0, window.application().getRenderInterface(), std::string("file:") + PIMLOX_STAGED_ROOT);
    setCurrentTimerManager(&TimerManager::getInstance());
    for (int32_t i = 0; i < DRAW_ORDER_COUNT; ++i) {
        uint32_t id = 0;
        const std::string name = "party" + std::to_string(i);
        if (Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
            std::fprintf(stderr, "no database for the party benchmark\n");
            return 1;
        }
        world.layers.push_back(id);
    }
    Client::getInstance().init(world.layers, 1, nullptr);
    // A level of one region, the party zone, as wide as the finale chunk's first region.
    MenusTest::RegionLevel level;
    const std::string failure = level.load({{"partyzone", Rectanglei(0, 0, 24, 22)}}, 72, 22);
    if (!failure.empty()) {
        std::fprintf(stderr, "no level for the party benchmark: %s\n", failure.c_str());
        return 1;
    }
    setLevelServices(&level);
    PartyState game(world.layers);
    StateManager& states = StateManager::getInstance();
    states.registerState(kGameStateId, &game);
    (void)states.changeState(kGameStateId);
    states.update(0.0f);
    // The party goes on for the whole run.
    DIRECTOR_REMINISCING_START_DELAY = 1e9f;
    world.director = std::make_unique<FinalSequenceDirector>();
    world.director->load();
    party = &world;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.director->reset();
    for (int frame = 0; frame < 200 && states.getPopups().hasPopups(); ++frame) {
        states.update(kFrameTime);
    }
    world.director.reset();
    states.leaveCurrentState();
    setLevelServices(nullptr);
    level.level.reset();
    Client::getInstance().shutdown();
    setCurrentTimerManager(nullptr);
    party = nullptr;
    context.reset();
    return 0;
}
