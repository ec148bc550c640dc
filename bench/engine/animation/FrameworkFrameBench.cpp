#include "CrowdScene.h"

#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "base/PFrameAllocator.h"
#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "framework/PApplication.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

// The animated-character frame of a framework program against the same networks updated by a
// harness that sets the animation scratch itself. The program is a PApplication whose InitScene
// builds a crowd (100 characters of 40 joints playing a 60-key clip) and whose Animate advances the
// clock by a sixtieth of a second and updates the scene's animation networks; Init sizes the
// scratch from the scene's networks, and Frame runs the frame (no window, no render interface: the
// animation is all the frame does). The harness sizes a scratch of its own from the crowd's
// instances, sets it, and runs the same steps by hand. Both evaluate in place (no worker pool),
// where the scratch is used.
namespace {

constexpr uint32_t kCharacters = 100;
constexpr uint32_t kJoints = 40;
constexpr uint32_t kKeys = 60;
constexpr float kFrameSeconds = 1.0f / 60.0f;

class CrowdApplication final : public Ruviv::PApplication
{
public:
    CrowdApplication() { createRenderInterfaceOption = false; }

    bool InitScene() override
    {
        uint32_t id = 0;
        if (Ruviv::PDatabase::createDatabase("crowd", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
            return false;
        }
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        scene = std::make_unique<Bench::CrowdScene>(database, kCharacters, kJoints, kKeys);
        setSceneDatabase(id);
        return !scene->instances.empty();
    }
    bool Animate() override
    {
        if (Ruviv::PTimeController::advanceGlobalTime(kFrameSeconds) != Ruviv::PE_RESULT_NO_ERROR) {
            return false;
        }
        Ruviv::updateAnimationNetworks(database);
        return true;
    }
    bool Render() override { return true; }
    bool ExitScene() override
    {
        scene.reset();
        return true;
    }

    Ruviv::PDatabase* database = nullptr;
    std::unique_ptr<Bench::CrowdScene> scene;
};

// The harness's frame over the same database.
void harnessFrame(Ruviv::PDatabase* database)
{
    Ruviv::beginFrameAllocation();
    (void)Ruviv::PTimeController::advanceGlobalTime(kFrameSeconds);
    Ruviv::updateAnimationNetworks(database);
}

double secondsOf(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs one frame of each, in turns (the order swaps every iteration), each with its
// own scratch set. "ratio" is the program's frame time over the harness's: the goal is within 10%
// (0.9 to 1.1). framework_us and harness_us are the mean frame times.
void BM_AnimatedFrame_FrameworkAgainstHarness(benchmark::State& state)
{
    Ruviv::setWorkerThreadCount(0);
    (void)Ruviv::registerEngineModule(Ruviv::getSceneEngineModule());
    (void)Ruviv::registerEngineModule(Ruviv::getRenderEngineModule());
    (void)Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule());
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("the engine does not start");
        return;
    }
    CrowdApplication application;
    if (!application.Init(nullptr, 0)) {
        state.SkipWithError("the program does not start");
        (void)application.Exit();
        return;
    }
    Ruviv::PAnimationSlot* const programScratch = Ruviv::PAnimationNetworkInstance::getScratchBase();
    const uint32_t programUnits = Ruviv::PAnimationNetworkInstance::getScratchUnits();
    std::vector<Ruviv::PAnimationSlot> harnessScratch(application.scene->largestScratchNeed());
    if (programScratch == nullptr || programUnits != harnessScratch.size()) {
        state.SkipWithError("Init did not size the scratch for the crowd");
        (void)application.Exit();
        return;
    }
    double framework = 0.0;
    double harness = 0.0;
    bool programFirst = true;
    bool running = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == programFirst) {
                Ruviv::PAnimationNetworkInstance::setScratch(programScratch, programUnits);
                running = application.Frame() && running;
                framework += secondsOf(start);
            } else {
                Ruviv::PAnimationNetworkInstance::setScratch(harnessScratch.data(),
                                                             static_cast<uint32_t>(harnessScratch.size()));
                harnessFrame(application.database);
                harness += secondsOf(start);
            }
        }
        programFirst = !programFirst;
    }
    // Exit frees the program's own scratch.
    Ruviv::PAnimationNetworkInstance::setScratch(programScratch, programUnits);
    (void)application.Exit();
    if (!running) {
        state.SkipWithError("a frame of the program failed");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["framework_us"] = framework / iterations * 1e6;
    state.counters["harness_us"] = harness / iterations * 1e6;
    state.counters["ratio"] = framework / harness;
}
BENCHMARK(BM_AnimatedFrame_FrameworkAgainstHarness)->Unit(benchmark::kMillisecond);

} // namespace
