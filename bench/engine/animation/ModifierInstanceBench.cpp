/*
 * Times one frame of a skinned crowd with Google Benchmark. Constructing a Crowd starts the engine
 * and builds the network, shader and camera that its characters share, then the characters
 * themselves. Its frame() prepares and kicks each instance, starts the pool's batch if there is
 * one, and then collects the results. The two benchmark functions differ in whether they bind a
 * pool to the modifier jobs and hand it to frame(). Both read the file-level palette, which the
 * constructor fills before any frame runs.
 */
#include "animation/PAnimationModule.h"
#include "animation/PModifier.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "base/PFrameAllocator.h"
#include "base/PThreadPool.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderModule.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "scene/PSceneModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// 100 skinned characters of 5,000 vertices each, skinned by two joints, carried to clip space and
// lit by the world-space lights (the network of the built-in "skinTransformLight"), processed once
// per frame: inline on the main thread, and as one job per character on 1, 2 and 4 workers. The
// skinning modifier here takes one fixed palette from the benchmark instead of building it from a
// skin node's joints, so the frame measures the vertex work alone.
namespace {

using namespace Ruviv;

constexpr uint32_t kCharacters = 100;
constexpr uint32_t kVertices = 5000;
// Sizes the palette. fill() writes the joint indices 0 and 1 as literals, so this cannot drop
// below 2.
constexpr uint32_t kJoints = 2;

float palette[kJoints * 16];

// Every instance gets the same static array, so nothing is allocated or built per call. The size
// is in bytes: 2 joints * 16 floats * 4 bytes = 128.
void* benchPalette(uint32_t, PModifierNetworkInstance*, PCameraNode*, uint32_t& size)
{
    size = sizeof(palette);
    return palette;
}

// The order matters: makeCharacter() lists its source streams in the same sequence, and fill()
// picks its data by that index.
const PModifierStreamDefinition kSkinInputs[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, 0},
                                                 {&PRenderType::skinnableNormal, kDataTypeFloat3, 0},
                                                 {&PRenderType::skinWeights, kDataTypeFloat4, 0},
                                                 {&PRenderType::skinIndices, kDataTypeUchar4, 0}};
// makeNetwork() refers to these by position: output 0 is the world vertex, output 1 the world
// normal.
const PModifierStreamDefinition kSkinOutputs[] = {{&PRenderType::worldVertex, kDataTypeFloat3, 0},
                                                  {&PRenderType::worldNormal, kDataTypeFloat3, 0}};
// The 4 and 2 are the lengths of the two stream tables and have to change with them.
PModifier benchSkin("BenchSkin", &benchPalette, &skinPositionNormal, 4, 2, kSkinInputs, kSkinOutputs, 0,
                    nullptr, 0);

// Owns the engine's lifetime for one benchmark run: the constructor brings it up and the
// destructor takes it down, so only one Crowd may exist at a time.
class Crowd
{
public:
    Crowd()
    {
        (void)registerEngineModule(getSceneEngineModule());
        (void)registerEngineModule(getRenderEngineModule());
        (void)registerEngineModule(getAnimationEngineModule());
        (void)initialise();
        (void)PModifier::registerModifier(&benchSkin);
        // Joint 0 gets a rotation of 0, the identity, and joint 1 a turn of 0.3 radians about z,
        // written 16 floats further on.
        for (uint32_t j = 0; j < kJoints; ++j) {
            const Vectormath::Aos::Matrix4 joint = Vectormath::Aos::Matrix4::rotationZ(0.3f * float(j));
            std::memcpy(palette + 16 * j, &joint, sizeof(joint));
        }
        uint32_t id = 0;
        (void)PDatabase::createDatabase("crowd", nullptr, id);
        database = PDatabaseRegistry::getDatabase(id);
        (void)database->createObject("camera", camera);
        camera->setLocalMatrix(
            Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 0.0f, 20.0f)));
        camera->updateGlobalMatrix();
        camera->updateViewMatrices();
        // Characters come last because makeCharacter() attaches the network and shader made here.
        // The network in turn needs benchSkin and the camera-independent engine modules registered
        // above.
        makeNetwork();
        makeShader();
        for (uint32_t c = 0; c < kCharacters; ++c) {
            makeCharacter(c);
        }
    }
    ~Crowd()
    {
        // benchSkin is a static object that outlives the engine, so its registration is withdrawn
        // while the engine is still up. The next Crowd registers it again.
        PModifier::unregisterModifier(&benchSkin);
        terminate();
    }
    // A copy would run the destructor's terminate() a second time.
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // One frame: every character prepared and kicked, the pool's batch started, every job awaited.
    bool frame(PThreadPoolQueued* pool)
    {
        // Incremented before use, so the first frame passes 1 and each later frame a value
        // different from the one before.
        ++stamp;
        bool done = true;
        for (PModifierNetworkInstance* instance : instances) {
            // Standing left of "&& done", the calls are made for the remaining characters even
            // after one has failed. An instance whose prepareForRender() fails is not kicked.
            done = instance->prepareForRender(stamp, camera) && instance->kick(nullptr, nullptr, nullptr) &&
                   done;
        }
        if (pool != nullptr) {
            pool->kick();
        }
        for (PModifierNetworkInstance* instance : instances) {
            done = instance->isProcessComplete(nullptr) && done;
        }
        // Comes after the wait loop, because starting a new allocation frame recycles per-frame
        // memory that running jobs could still be using.
        beginFrameAllocation();
        return done;
    }
    const uint8_t* firstOutput() const { return instances[0]->getOutputStreams().getStream(0)->getData(); }

private:
    // Skinning feeds both later modifiers. connectInput(2, 1, 0, 1) reads as modifier 2, input 1,
    // from modifier 0, output 1: the light takes its normal from the skinned world normal.
    void makeNetwork()
    {
        (void)database->createObject("skinTransformLight", network);
        (void)network->setModifierCount(3);
        (void)network->setModifier(0, &benchSkin);
        (void)network->setModifier(1, PModifier::findModifier("WorldScreenTransform"));
        (void)network->setModifier(2, PModifier::findModifier("BasicWorldLight"));
        (void)network->connectInput(1, 0, 0, 0);
        (void)network->connectInput(2, 0, 0, 0);
        (void)network->connectInput(2, 1, 0, 1);
        (void)network->prepare();
    }
    void makeShader()
    {
        PShaderGroup* group = nullptr;
        (void)database->createObject("skinGroup", group);
        (void)group->setStreamInputCount(2);
        (void)group->setStreamInput(0, "position", &PRenderType::screenVertex);
        (void)group->setStreamInput(1, "colour", &PRenderType::color);
        (void)database->createObject("skinShader", shader);
        (void)shader->setShaderGroup(group, getDefaultLinkHandler());
    }
    void makeCharacter(uint32_t c)
    {
        const std::string name = std::to_string(c);
        PNode* node = nullptr;
        PRenderDataSource* source = nullptr;
        PModifierNetworkInstance* instance = nullptr;
        (void)database->createObject(("node" + name).c_str(), node);
        // Lays the characters out in a 10 by 10 grid: c = 37 lands at x = 7, y = 3.
        node->setGlobalMatrix(Vectormath::Aos::Matrix4::translation(
            Vectormath::Aos::Vector3(float(c % 10), float(c / 10), 0.0f)));
        (void)database->createObject(("mesh" + name).c_str(), source);
        (void)source->setStreamCount(4, false);
        const struct
        {
            const PRenderType* type;
            uint32_t dataType;
        } streams[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3},
                       {&PRenderType::skinnableNormal, kDataTypeFloat3},
                       {&PRenderType::skinWeights, kDataTypeFloat4},
                       {&PRenderType::skinIndices, kDataTypeUchar4}};
        for (uint32_t s = 0; s < 4; ++s) {
            PDataBlock* block = source->getStream(s)->getDataBlock();
            (void)block->initSingleStream(kVertices, getRenderDataType(streams[s].dataType), streams[s].type);
            fill(block, s);
        }
        (void)database->createObject(("character" + name).c_str(), instance);
        // Takes the address of an element of a member array, so each character has a list head of
        // its own that stays put as long as the Crowd does.
        instance->setOwningNode(node, &lists[c]);
        PLinkHandler& handler = getDefaultLinkHandler();
        (void)instance->addSource(source, handler);
        (void)instance->setIndices(source, handler);
        (void)instance->setNetwork(network, true);
        (void)instance->setShaderInstance(shader, true);
        instances.push_back(instance);
    }
    // Expects tightly packed data in a block that initSingleStream() has already sized. For
    // streams 0 and 1, vertex 1000 has t = 1 and gets about (0.84, 0.54, 1). The weights 0.75 and
    // 0.25 sum to 1 and go with joints 0 and 1; the two spare slots weigh nothing.
    static void fill(PDataBlock* block, uint32_t stream)
    {
        auto* floats = reinterpret_cast<float*>(block->getData());
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float t = 0.001f * float(v);
            if (stream == 0 || stream == 1) {
                floats[3 * v] = std::sin(t);
                floats[3 * v + 1] = std::cos(t);
                floats[3 * v + 2] = t;
            } else if (stream == 2) {
                floats[4 * v] = 0.75f;
                floats[4 * v + 1] = 0.25f;
                floats[4 * v + 2] = 0.0f;
                floats[4 * v + 3] = 0.0f;
            } else {
                const uint8_t indices[4] = {0, 1, 0, 0};
                std::memcpy(block->getData() + 4 * v, indices, 4);
            }
        }
    }

    // These objects are created through the database and not deleted here; terminate() in the
    // destructor is the only teardown.
    PDatabase* database = nullptr;
    PCameraNode* camera = nullptr;
    PModifierNetwork* network = nullptr;
    PShaderInstance* shader = nullptr;
    std::vector<PModifierNetworkInstance*> instances;
    PRenderInstance* lists[kCharacters] = {};
    uint32_t stamp = 0;
};

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kCharacters * kVertices);
    // The rate is 1e-3 * iterations / seconds, then inverted. 200 frames in 1 second give 0.2,
    // inverted to 5 ms per frame.
    state.counters["ms_per_frame"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SkinCrowdInline(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state) {
        if (!crowd.frame(nullptr)) {
            state.SkipWithError("a character did not run");
            return;
        }
        benchmark::DoNotOptimize(crowd.firstOutput());
    }
    report(state);
}

void BM_SkinCrowdOnWorkers(benchmark::State& state)
{
    // Declared before the pool, so the pool is destroyed first and the engine afterwards.
    Crowd crowd;
    const auto workers = static_cast<uint32_t>(state.range(0));
    auto pool = std::make_unique<PThreadPoolQueued>(workers, 256);
    // A pool with a different worker count would have its timings reported under the wrong
    // argument.
    if (pool->start(262144, 256 * 1024) != PE_RESULT_NO_ERROR || pool->getWorkerCount() != workers) {
        state.SkipWithError("no workers");
        return;
    }
    // The Crowd constructor has already initialised the engine, so the job state is taken down
    // before being set up again on this pool.
    terminateModifierJobs();
    if (initialiseModifierJobs(pool.get()) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("no job freelist");
        return;
    }
    for (auto _ : state) {
        if (!crowd.frame(pool.get())) {
            state.SkipWithError("a character did not run");
            // Breaks instead of returning, so that terminateModifierJobs() still runs while the
            // pool exists.
            break;
        }
        benchmark::DoNotOptimize(crowd.firstOutput());
    }
    terminateModifierJobs();
    report(state);
}

} // namespace

BENCHMARK(BM_SkinCrowdInline)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is used because the main thread's CPU time would leave out the work done on the
// workers; the inline run uses it too, so the figures compare.
BENCHMARK(BM_SkinCrowdOnWorkers)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
