#include "RenderBenchDatabase.h"

#include "base/PScratchHeap.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleTraversal.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PTraversalTransform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

constexpr uint32_t kRenderNodesPerGroup = 100;
constexpr uint32_t kSmall = 10000;
constexpr uint32_t kLarge = 100000;

// Two scenes in one database, of 10,000 and 100,000 render nodes: groups of 100 render nodes
// below one root, each render node with one render instance at a random depth in view of the
// camera; one group in four draws sorted, the others opaque.
class ScalingScene : public Bench::RenderBenchDatabase
{
public:
    ScalingScene()
    {
        Ruviv::PShaderGroup* opaque = make<Ruviv::PShaderGroup>("opaque");
        Ruviv::PShaderGroup* sorted = make<Ruviv::PShaderGroup>("sorted");
        sorted->setInstancesRequireSorting(true);
        materials[0] = opaque->createShaderInstance(database, "opaqueMaterial", nullptr);
        materials[1] = sorted->createShaderInstance(database, "sortedMaterial", nullptr);
        camera = make<Ruviv::PCameraNode>("camera");
        camera->setFarPlane(100000.0f);
        camera->updateViewMatrices();
        smallRoot = build(kSmall);
        largeRoot = build(kLarge);
    }

    Ruviv::PCameraNode* camera = nullptr;
    Ruviv::PNode* smallRoot = nullptr;
    Ruviv::PNode* largeRoot = nullptr;

private:
    Ruviv::PNode* build(uint32_t renderNodes)
    {
        auto* root = make<Ruviv::PNode>(nullptr);
        for (uint32_t g = 0; g < renderNodes / kRenderNodesPerGroup; ++g) {
            auto* group = make<Ruviv::PNode>(nullptr);
            check(root->appendChild(group));
            const bool sortedGroup = g % 4 == 3;
            for (uint32_t n = 0; n < kRenderNodesPerGroup; ++n) {
                auto* node = make<Ruviv::PRenderNode>(nullptr);
                node->setBounds(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
                random = random * 214013u + 2531011u;
                const float depth = 10.0f + static_cast<float>((random >> 16) % 50000);
                node->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -depth)));
                auto* instance = make<Ruviv::PRenderStreamInstance>(nullptr);
                check(instance->setShaderInstance(materials[sortedGroup ? 1 : 0], false));
                check(node->addRenderInstance(instance));
                check(group->appendChild(node));
            }
        }
        Ruviv::PTraversalTransform transform;
        (void)transform.traverseFrom(root, nullptr);
        return root;
    }

    Ruviv::PShaderInstance* materials[2] = {};
    uint32_t random = 1;
};

// The engine's step: a render traversal culls every node against the camera and queues the
// visible instances in the two sort queues, which are flattened into render lists. Answers the
// instances listed.
uint32_t traverseAndQueue(const ScalingScene& scene, Ruviv::PNode* root)
{
    Ruviv::getGlobalScratchHeap().reset();
    Ruviv::PVisibleTraversalRender traversal(scene.camera, Ruviv::PVisibleTraversalRender::kAllPasses);
    traversal.traverseIterative(root, nullptr);
    Ruviv::PRenderQueueStatistics statistics;
    uint32_t listed = 0;
    for (Ruviv::PRenderSortTree* tree : {&traversal.getOpaqueQueue(), &traversal.getSortedQueue()}) {
        for (Ruviv::PRenderQueueEntry* e = Ruviv::PVisibleTraversal::flattenSortTree(*tree, &statistics);
             e != nullptr; e = e->getNext()) {
            ++listed;
        }
    }
    benchmark::DoNotOptimize(statistics);
    return listed;
}

// The peer: a plain recursive walk that culls each render node's box the same way, collects
// (key, instance) pairs of the visible instances into two vectors and std::sorts them.
using Queued = std::pair<uint64_t, Ruviv::PRenderInstance*>;

void walk(Ruviv::PNode* node, const Ruviv::PCameraNode& camera, std::vector<Queued>& opaque,
          std::vector<Queued>& sorted)
{
    for (; node != nullptr; node = node->getNextSibling()) {
        if (node->getType() == &Ruviv::PRenderNode::classDescriptor &&
            !Ruviv::PVisibleTraversal::isBoxCulled(node, camera.getViewProjection(), node->getGlobalMatrix())) {
            auto* renderNode = static_cast<Ruviv::PRenderNode*>(node);
            for (Ruviv::PRenderInstance* i = renderNode->getFirstRenderInstance(); i != nullptr;
                 i = i->getNextRenderInstance()) {
                if (i->getShaderGroup()->getInstancesRequireSorting()) {
                    const Ruviv::PRenderSortKey key = i->getSortedSortKey(camera);
                    sorted.emplace_back((uint64_t{key.high} << 32) | key.low, i);
                } else {
                    const Ruviv::PRenderSortKey key = i->getOpaqueSortKey(camera);
                    opaque.emplace_back((uint64_t{key.high} << 32) | key.low, i);
                }
            }
        }
        walk(node->getFirstChild(), camera, opaque, sorted);
    }
}

uint32_t walkAndSort(const ScalingScene& scene, Ruviv::PNode* root, std::vector<Queued>& opaque,
                     std::vector<Queued>& sorted)
{
    opaque.clear();
    sorted.clear();
    walk(root, *scene.camera, opaque, sorted);
    const auto byKey = [](const Queued& a, const Queued& b) { return a.first < b.first; };
    std::sort(opaque.begin(), opaque.end(), byKey);
    std::sort(sorted.begin(), sorted.end(), byKey);
    benchmark::DoNotOptimize(opaque.data());
    benchmark::DoNotOptimize(sorted.data());
    return static_cast<uint32_t>(opaque.size() + sorted.size());
}

double secondsOf(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iteration runs the engine's step and the peer over 10,000 and over 100,000 render nodes, each
// timed on its own. "ratio" is the 100,000-node step over the 10,000-node one (the goal: at most
// 12); "lead" is the peer's time over the engine's at 10,000 (above 1: the engine is ahead);
// "peer_ratio" is the peer's own 100,000-to-10,000 ratio, what the scene's memory alone costs a
// walk. small_us, large_us and peer_us (10,000 nodes) are the mean times per iteration.
void BM_RenderQueue_TenAndHundredThousandNodes(benchmark::State& state)
{
    ScalingScene scene;
    std::vector<Queued> opaque;
    std::vector<Queued> sorted;
    opaque.reserve(kLarge);
    sorted.reserve(kLarge);
    double small = 0.0;
    double large = 0.0;
    double peer = 0.0;
    double peerLarge = 0.0;
    uint32_t listed[4] = {};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        listed[0] = traverseAndQueue(scene, scene.smallRoot);
        small += secondsOf(start);
        start = std::chrono::steady_clock::now();
        listed[1] = traverseAndQueue(scene, scene.largeRoot);
        large += secondsOf(start);
        start = std::chrono::steady_clock::now();
        listed[2] = walkAndSort(scene, scene.smallRoot, opaque, sorted);
        peer += secondsOf(start);
        start = std::chrono::steady_clock::now();
        listed[3] = walkAndSort(scene, scene.largeRoot, opaque, sorted);
        peerLarge += secondsOf(start);
    }
    if (listed[0] != kSmall || listed[1] != kLarge || listed[2] != kSmall || listed[3] != kLarge) {
        state.SkipWithError("not every instance was queued");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["small_us"] = small / iterations * 1e6;
    state.counters["large_us"] = large / iterations * 1e6;
    state.counters["peer_us"] = peer / iterations * 1e6;
    state.counters["ratio"] = large / small;
    state.counters["lead"] = peer / small;
    state.counters["peer_ratio"] = peerLarge / peer;
}
BENCHMARK(BM_RenderQueue_TenAndHundredThousandNodes)->Unit(benchmark::kMillisecond);

} // namespace
