/*
 * Times the evaluation of a small animation network over a crowd and sets it beside a hand-written
 * blend of the same keys. A Crowd starts the engine in its constructor and terminates it in its
 * destructor, so each benchmark builds its own before the timed loop. A frame has two steps:
 * Crowd::build advances the clock and collects one packet per node and character, then
 * Character::run passes those packets to the nodes' evaluate functions. Nodes, animation set and
 * context are shared, while instance data, packets and slots belong to one character. All runs of
 * a frame must end before the next build replaces the packets.
 */
#include "CrowdScene.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "base/PFrameAllocator.h"
#include "base/PThreadPool.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

// 200 characters of 60 joints (a rotation and a translation channel each), every character
// playing two looping animations through two controllers into a weighted blender: per frame the
// packets are built on the main thread, then evaluated in place or as one job per character on 4
// workers. Beside them, the limit: a plain loop that blends the same number of key pairs at known
// indexes into the same slot arrays.
namespace {

constexpr uint32_t kCharacters = 200;
constexpr uint32_t kJoints = 60;
// With keys a thirtieth of a second apart, 90 keys span 89 / 30, about 2.97 seconds, and give 89
// neighbouring pairs to blend between.
constexpr uint32_t kKeys = 90;

using Ruviv::PAnimationSlot;

// The shared network and each character's instance data and slot arrays.
class Crowd
{
public:
    // Builds in dependency order: engine, database, clips, target table, network, then the
    // characters, whose buffers are sized from the finished set and nodes.
    Crowd()
    {
        (void)Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule());
        (void)Ruviv::initialise();
        uint32_t id = 0;
        (void)Ruviv::PDatabase::createDatabase("bench", nullptr, id);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
        (void)database->createObject("set", set);
        for (uint32_t a = 0; a < 2; ++a) {
            Ruviv::PAnimation* animation = nullptr;
            (void)database->createObject(("clip" + std::to_string(a)).c_str(), animation);
            for (uint32_t j = 0; j < kJoints; ++j) {
                // The two clips name their targets alike, so they animate the same joints, while
                // the clip number in the channel names (joint5r0, joint5r1) keeps the database
                // objects apart. The seed a + j puts the second clip one key ahead of the first.
                const std::string joint = "joint" + std::to_string(j);
                (void)animation->addChannel(Bench::makeChannel(database, joint + "r" + std::to_string(a), "Rotation", a + j, kKeys),
                                            joint.c_str());
                (void)animation->addChannel(
                    Bench::makeChannel(database, joint + "t" + std::to_string(a), "Translation", a + j, kKeys), joint.c_str());
            }
            (void)set->addAnimation(animation);
        }
        (void)set->rebuildTargets();
        (void)database->createObject("blend", blend);
        (void)blend->setAnimationSet(set, links);
        (void)blend->setInputCount(2);
        for (uint32_t a = 0; a < 2; ++a) {
            Ruviv::PTimeIntervalController* window = nullptr;
            (void)database->createObject(("window" + std::to_string(a)).c_str(), window);
            // The range ends at the time of the last key, (90 - 1) / 30, and not at 90 / 30, where
            // no key lies.
            window->setLocalRange(static_cast<float>(kKeys - 1) / 30.0f);
            (void)database->createObject(("controller" + std::to_string(a)).c_str(), controllers[a]);
            (void)controllers[a]->setAnimationSet(set, links);
            (void)controllers[a]->setTimeController(window, links);
            (void)controllers[a]->setAnimation(set->getAnimation(a), links);
            (void)blend->setInput(a, controllers[a]);
            (void)blend->setWeight(a, 0.5f);
        }
        // The blender must stay last: Character::run evaluates entries 0 and 1 as sources and
        // feeds their slots to entry 2.
        nodeList[0] = controllers[0];
        nodeList[1] = controllers[1];
        nodeList[2] = blend;
        // Read only after rebuildTargets, since this count sizes every slot array and goes into
        // the context with the table. A clip added later would need all of these set again.
        entries = set->getTargetTableCount();
        context.entries = set->getTargetTable();
        context.entryCount = entries;
        characters = std::make_unique<Character[]>(kCharacters);
        for (Character& character : getCharacters()) {
            for (uint32_t n = 0; n < 3; ++n) {
                // The size is in bytes and the storage in 32-bit words, so the division is rounded
                // up by one more word: 10 bytes give 3 words, and 0 bytes still give 1, which
                // keeps data() pointing at real storage.
                character.state[n].assign(nodes()[n]->getInstanceDataSize() / 4 + 1, 0);
                character.slots[n].resize(entries);
            }
            character.context = &context;
        }
    }
    // The body runs before the members are destroyed, so the engine is terminated while the
    // characters' buffers still exist.
    ~Crowd() { Ruviv::terminate(); }

    Ruviv::PAnimationDataSource* const* nodes() const { return nodeList; }

    // One character's frame: its packets and the evaluation of its three nodes.
    struct Character : Ruviv::PThreadPoolJob
    {
        // The arrays below share one index, the node's place in the network, so slots[2] holds the
        // blended result.
        std::vector<uint32_t> state[3];
        std::vector<PAnimationSlot> slots[3];
        void* packets[3] = {};
        Ruviv::PAnimationDataSource* nodes[3] = {};
        const Ruviv::PAnimationEvaluationContext* context = nullptr;

        void build(Ruviv::PAnimationDataSource* const* network)
        {
            for (uint32_t n = 0; n < 3; ++n) {
                nodes[n] = network[n];
                uint32_t size = 0;
                packets[n] = nodes[n]->buildPacket(nullptr, size, state[n].data());
            }
        }
        // Writes the character's own slots and instance data and reaches the shared context
        // through a pointer to const, so it can run on a worker or directly on the calling thread.
        // It needs a build of the same frame first.
        void run(void*, size_t) override
        {
            for (uint32_t n = 0; n < 3; ++n) {
                std::memset(static_cast<void*>(slots[n].data()), 0, slots[n].size() * sizeof(PAnimationSlot));
            }
            for (uint32_t n = 0; n < 2; ++n) {
                (void)nodes[n]->getEvaluateFunction()(slots[n].data(), nullptr, 0, packets[n],
                                                      state[n].data(), *context);
            }
            // The blender reads what the two controllers have just written, so it cannot move
            // ahead of the loop above.
            const PAnimationSlot* inputs[2] = {slots[0].data(), slots[1].data()};
            (void)nodes[2]->getEvaluateFunction()(slots[2].data(), inputs, 2, packets[2], state[2].data(),
                                                  *context);
        }
    };

    // Runs on the calling thread. The frame allocation is begun and the clock moved before any
    // packet is built, so all characters see the same time; a sixtieth of a second is half the
    // distance between two keys.
    void build()
    {
        Ruviv::beginFrameAllocation();
        (void)Ruviv::PTimeController::advanceGlobalTime(1.0f / 60.0f);
        for (Character& character : getCharacters()) {
            character.build(nodeList);
        }
    }

    std::span<Character> getCharacters() { return {characters.get(), kCharacters}; }

    // A fixed array, because the pool is handed pointers to its elements and they must not move
    // while jobs are pending.
    std::unique_ptr<Character[]> characters;
    Ruviv::PAnimationSet* set = nullptr;
    uint32_t entries = 0;

private:
    Ruviv::PDatabase* database = nullptr;
    Ruviv::PAnimationController* controllers[2] = {};
    Ruviv::PAnimationWeightedBlenderController* blend = nullptr;
    Ruviv::PAnimationDataSource* nodeList[3] = {};
    Ruviv::PAnimationEvaluationContext context;
};

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // The rate is 200e-6 times the iterations per second, and inverting it gives microseconds per
    // character: an iteration of 4 ms reads 0.004 / 0.0002 = 20.
    state.counters["us_per_character"] =
        benchmark::Counter(static_cast<double>(kCharacters) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EvaluateInPlace(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state) {
        crowd.build();
        for (Crowd::Character& character : crowd.getCharacters()) {
            character.run(nullptr, 0);
        }
        benchmark::DoNotOptimize(crowd.getCharacters()[0].slots[2].data());
    }
    report(state);
}

void BM_EvaluateOnFourWorkers(benchmark::State& state)
{
    Crowd crowd;
    // Declared after the crowd, so the pool is destroyed before the crowd terminates the engine.
    Ruviv::PThreadPool pool(4, 256);
    if (pool.start(0, 0) != Ruviv::PE_RESULT_NO_ERROR || pool.getWorkerCount() == 0) {
        state.SkipWithError("no workers");
        return;
    }
    for (auto _ : state) {
        crowd.build();
        for (Crowd::Character& character : crowd.getCharacters()) {
            // A job the pool does not accept is run here at once, so every frame evaluates the
            // whole crowd.
            if (pool.submit(&character) != Ruviv::PE_RESULT_NO_ERROR) {
                character.run(nullptr, 0);
            }
        }
        // Waiting belongs to the measured frame and must finish before the next build overwrites
        // packets the workers read.
        for (Crowd::Character& character : crowd.getCharacters()) {
            pool.wait(&character);
        }
        benchmark::DoNotOptimize(crowd.getCharacters()[0].slots[2].data());
    }
    report(state);
}

// The limit: the same number of key pairs blended at known indexes and averaged into slot arrays,
// with no packets, searches or dispatch.
void BM_PlainCrowdBlendLimit(benchmark::State& state)
{
    Crowd crowd;
    std::vector<const float*> keys;
    std::vector<uint32_t> components;
    for (uint32_t a = 0; a < 2; ++a) {
        const Ruviv::PAnimation* animation = crowd.set->getAnimation(a);
        for (uint32_t c = 0; c < animation->getChannelCount(); ++c) {
            keys.push_back(animation->getChannel(c)->getValueBlock()->getKeys());
            components.push_back(animation->getChannel(c)->getValueBlock()->getComponentCount());
        }
    }
    // The first half of the list is clip 0 and the second half clip 1, 120 channels each, so
    // keys[c] and keys[channels + c] are the same joint and channel type.
    const uint32_t channels = static_cast<uint32_t>(keys.size() / 2);
    uint32_t index = 0;
    for (auto _ : state) {
        // Wraps at 89, so index stays within 0 to 88 and the next key, index + 1, is at most the
        // last one, 89.
        index = (index + 1) % (kKeys - 1);
        for (Crowd::Character& character : crowd.getCharacters()) {
            PAnimationSlot* out = character.slots[2].data();
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t n = components[c];
                const float* a = keys[c] + index * n;
                const float* b = keys[channels + c] + index * n;
                for (uint32_t i = 0; i < n; ++i) {
                    // Element i + n is the same component of the next key. With 0 and 1 in the
                    // first clip and 1 and 3 in the second, the midpoints are 0.5 and 2, and the
                    // slot gets 1.25, matching the blender's weights of one half.
                    const float first = a[i] + 0.5f * (a[i + n] - a[i]);
                    const float second = b[i] + 0.5f * (b[i + n] - b[i]);
                    out[c].value[i] = 0.5f * (first + second);
                }
            }
        }
        benchmark::DoNotOptimize(crowd.getCharacters()[0].slots[2].data());
    }
    report(state);
}

BENCHMARK(BM_EvaluateInPlace)->Unit(benchmark::kMillisecond);
// Real time is used because the main thread's CPU time would leave out the work done on the pool's
// threads.
BENCHMARK(BM_EvaluateOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCrowdBlendLimit)->Unit(benchmark::kMillisecond);

} // namespace
