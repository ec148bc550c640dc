#include "CrowdScene.h"

#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PTimeController.h"
#include "base/PFrameAllocator.h"
#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

// 200 characters of 60 joints, each its own node hierarchy with a simple animation chain (interval
// controller, animation controller, target blender, network instance) playing one 90-key clip with
// a rotation and a translation channel per joint. Per frame the database's animation update runs
// every instance: in place, or as one job per character on 4 workers. The in-place run also times
// applyToTargets alone over the same characters and reports its share of the update.
namespace {

constexpr uint32_t kCharacters = 200;
constexpr uint32_t kJoints = 60;
constexpr uint32_t kKeys = 90;

class Crowd
{
public:
    explicit Crowd(uint32_t workers)
    {
        Ruviv::setWorkerThreadCount(workers);
        (void)Ruviv::registerEngineModule(Ruviv::getSceneEngineModule());
        (void)Ruviv::registerEngineModule(Ruviv::getRenderEngineModule());
        (void)Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule());
        (void)Ruviv::initialise();
        uint32_t id = 0;
        (void)Ruviv::PDatabase::createDatabase("crowd", nullptr, id);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        scene = std::make_unique<Bench::CrowdScene>(database, kCharacters, kJoints, kKeys);
        const uint32_t need = scene->largestScratchNeed();
        scratch.resize(need);
        Ruviv::PAnimationNetworkInstance::setScratch(scratch.data(), need);
    }
    ~Crowd()
    {
        Ruviv::terminate();
        Ruviv::setWorkerThreadCount(0);
    }

    void frame()
    {
        Ruviv::beginFrameAllocation();
        (void)Ruviv::PTimeController::advanceGlobalTime(1.0f / 60.0f);
        Ruviv::updateAnimationNetworks(database);
    }

    // Seconds applyToTargets takes per character for a slot array with every entry present.
    double applySecondsPerCharacter()
    {
        Ruviv::PAnimationSet* set = scene->set;
        std::vector<Ruviv::PAnimationSlot> slots(set->getTargetTableCount());
        for (uint32_t i = 0; i < slots.size(); ++i) {
            slots[i].entry = set->getTargetTable()[i];
            slots[i].value[3] = 1.0f;
        }
        constexpr int kRounds = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (Ruviv::PAnimationNetworkInstance* instance : scene->instances) {
                (void)instance->getTarget()->applyToTargets(instance, slots.data());
            }
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / (double(kRounds) * double(scene->instances.size()));
    }

    Ruviv::PDatabase* database = nullptr;

private:
    std::unique_ptr<Bench::CrowdScene> scene;
    std::vector<Ruviv::PAnimationSlot> scratch;
};

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kCharacters);
    state.counters["us_per_character"] =
        benchmark::Counter(static_cast<double>(kCharacters) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NetworkUpdateInPlace(benchmark::State& state)
{
    Crowd crowd(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        crowd.frame();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    report(state);
    const double perCharacter = elapsed.count() / (double(state.iterations()) * kCharacters);
    state.counters["apply_share"] = crowd.applySecondsPerCharacter() / perCharacter;
}

void BM_NetworkUpdateOnFourWorkers(benchmark::State& state)
{
    Crowd crowd(4);
    if (Ruviv::getThreadPoolQueued() == nullptr) {
        state.SkipWithError("no workers");
        return;
    }
    for (auto _ : state) {
        crowd.frame();
    }
    report(state);
}

BENCHMARK(BM_NetworkUpdateInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkUpdateOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
