#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "base/PFrameAllocator.h"
#include "base/PThreadPool.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "scene/PSceneModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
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
        (void)database->createObject("set", set);
        Ruviv::PAnimation* walk = nullptr;
        (void)database->createObject("walk", walk);
        for (uint32_t j = 0; j < kJoints; ++j) {
            const std::string joint = "joint" + std::to_string(j);
            (void)walk->addChannel(makeChannel(joint + "r", "Rotation", j), joint.c_str());
            (void)walk->addChannel(makeChannel(joint + "t", "Translation", j), joint.c_str());
        }
        (void)set->addAnimation(walk);
        (void)set->rebuildTargets();
        for (uint32_t c = 0; c < kCharacters; ++c) {
            Ruviv::PRootNode* root = nullptr;
            (void)database->createObject(("character" + std::to_string(c)).c_str(), root);
            Ruviv::PNode* parent = root;
            for (uint32_t j = 0; j < kJoints; ++j) {
                Ruviv::PNode* node = nullptr;
                (void)database->createObject(("c" + std::to_string(c) + "j" + std::to_string(j)).c_str(),
                                             node);
                (void)node->setNickname(("joint" + std::to_string(j)).c_str());
                (void)parent->addChild(node);
                parent = node;
            }
            (void)Ruviv::Extra::createSimpleAnimation(database, set, walk, root);
        }
        uint32_t need = 0;
        for (Ruviv::PDatabaseListableIterator<Ruviv::PAnimationNetworkInstance> it(database); it.isValid();
             it.next()) {
            instances.push_back(it.getCurrent());
            need = std::max(need, it.getCurrent()->getScratchNeed());
        }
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
        std::vector<Ruviv::PAnimationSlot> slots(set->getTargetTableCount());
        for (uint32_t i = 0; i < slots.size(); ++i) {
            slots[i].entry = set->getTargetTable()[i];
            slots[i].value[3] = 1.0f;
        }
        constexpr int kRounds = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (Ruviv::PAnimationNetworkInstance* instance : instances) {
                (void)instance->getTarget()->applyToTargets(instance, slots.data());
            }
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / (double(kRounds) * double(instances.size()));
    }

    Ruviv::PDatabase* database = nullptr;

private:
    Ruviv::PAnimationChannel* makeChannel(const std::string& name, const char* keyType, uint32_t seed)
    {
        Ruviv::PAnimationChannelDataBlock* times = nullptr;
        Ruviv::PAnimationChannelDataBlock* values = nullptr;
        Ruviv::PAnimationChannel* channel = nullptr;
        (void)database->createObject((name + "-times").c_str(), times);
        (void)database->createObject((name + "-values").c_str(), values);
        (void)database->createObject(name.c_str(), channel);
        (void)times->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), kKeys);
        (void)values->setKeyCount(Ruviv::PAnimationChannelType::find(keyType), kKeys);
        const uint32_t n = values->getComponentCount();
        for (uint32_t k = 0; k < kKeys; ++k) {
            times->getKeys()[k] = static_cast<float>(k) / 30.0f;
            const float angle = 0.05f * static_cast<float>(k + seed);
            const float key[4] = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
            std::memcpy(values->getKeys() + size_t(k) * n, key, sizeof(float) * n);
        }
        (void)channel->setTimeBlock(times);
        (void)channel->setValueBlock(values);
        return channel;
    }

    Ruviv::PAnimationSet* set = nullptr;
    std::vector<Ruviv::PAnimationNetworkInstance*> instances;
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
