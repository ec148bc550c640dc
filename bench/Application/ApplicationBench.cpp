#include "Application/PimLoxApp.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/RootDirectory.h"

#include "animation/PAnimationNetworkInstance.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "framework/PRenderBackEnd.h"
#include "support/RecordingRenderInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

Ruviv::PRenderInterface* createRecordingInterface()
{
    return new TestSupport::RecordingRenderInterface;
}

Ruviv::PResult initialiseRecordingInterface(Ruviv::PRenderInterface*, const Ruviv::PPlatformInfo&)
{
    return Ruviv::PE_RESULT_NO_ERROR;
}

void destroyRecordingInterface(Ruviv::PRenderInterface* renderInterface)
{
    delete renderInterface;
}

const Ruviv::PRenderBackEnd kRecordingBackEnd = {createRecordingInterface, initialiseRecordingInterface,
                                                 destroyRecordingInterface};

class BenchApp final : public PimLoxApp
{
public:
    using PimLoxApp::frameTime;
};

// The application set up over its first frames on an empty game root, with the given number of its
// render databases as the current state's one layer. The render interface records its calls.
class SetUpGame
{
public:
    explicit SetUpGame(size_t layerDatabases)
    {
        std::error_code error;
        folder = std::filesystem::temp_directory_path() / ("pimlox-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, error);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv(kRootVariable, folder.c_str(), 1);
        static_cast<void>(Ruviv::initialise());
        Ruviv::setRenderBackEnd(&kRecordingBackEnd);
        app = std::make_unique<BenchApp>();
        ready = app->Init(nullptr, 0);
        for (int frame = 0; ready && frame < 10; ++frame) {
            app->frameTime = 0.016;
            ready = app->Animate();
        }
        ready = ready && app->isSetupDone();
        for (size_t i = 0; ready && i < layerDatabases; ++i) {
            state.addDatabase(app->getRenderDatabases()[i]);
        }
        StateManager& manager = StateManager::getInstance();
        manager.registerState(kSplashStateId, &state);
        manager.changeState(kSplashStateId);
        manager.update(0.0f);
    }

    ~SetUpGame()
    {
        // The state machine is one per process and the state goes with this object.
        StateManager::getInstance().~StateManager();
        new (&StateManager::getInstance()) StateManager();
        if (app != nullptr) {
            static_cast<void>(app->Exit());
        }
        app.reset();
        Ruviv::setRenderBackEnd(nullptr);
        if (Ruviv::isInitialised()) {
            Ruviv::terminate();
        }
        setRootDirectory("");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    TestSupport::RecordingRenderInterface& recorder()
    {
        return *static_cast<TestSupport::RecordingRenderInterface*>(app->getRenderInterface());
    }

    std::filesystem::path folder;
    std::unique_ptr<BenchApp> app;
    State state;
    bool ready = false;
};

// One game tick (a frame long enough to tick) over the current state's 30 render databases: each is
// locked and its animation updated, with the state machine, timers and the per-tick seams.
void BM_GameTick30Layers(benchmark::State& state)
{
    SetUpGame game(30);
    if (!game.ready) {
        state.SkipWithError("the application did not set up");
        return;
    }
    for (auto _ : state) {
        game.app->frameTime = 1.0 / 60.0;
        benchmark::DoNotOptimize(game.app->Animate());
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_GameTick30Layers);

// The peer: the animation update of the same 30 databases alone, without locks or layers.
void BM_UpdateAnimationOf30DatabasesAlone(benchmark::State& state)
{
    SetUpGame game(30);
    if (!game.ready) {
        state.SkipWithError("the application did not set up");
        return;
    }
    std::vector<Ruviv::PDatabase*> databases;
    for (uint32_t id : game.state.getDatabases()) {
        databases.push_back(Ruviv::PDatabaseRegistry::getDatabase(id));
    }
    for (auto _ : state) {
        for (Ruviv::PDatabase* database : databases) {
            Ruviv::updateAnimationNetworks(database);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_UpdateAnimationOf30DatabasesAlone);

// Render of the current state's layer of n empty databases: 30, against the peer of one.
void BM_RenderEmptyLayers(benchmark::State& state)
{
    SetUpGame game(static_cast<size_t>(state.range(0)));
    if (!game.ready) {
        state.SkipWithError("the application did not set up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.app->Render());
        game.recorder().clearLog();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderEmptyLayers)->Arg(1)->Arg(30);

} // namespace
