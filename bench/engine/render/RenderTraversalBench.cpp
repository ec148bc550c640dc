#include "RenderBenchDatabase.h"

#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PTraversalTransform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// 10,000 nodes below one root: 100 groups of 99 nodes, every other one a render node with one
// render instance (5,000 instances; one group in four draws sorted, the others opaque), all in
// view of the camera. Pre-order follows creation order, so the depths can be laid out to reach the
// traversal in key order.
constexpr uint32_t kGroups = 100;
constexpr uint32_t kNodesPerGroup = 99;
constexpr uint32_t kNodes = 1 + kGroups * (1 + kNodesPerGroup);

enum class KeyOrder { Random, Ordered };

class BenchScene : public Bench::RenderBenchDatabase
{
public:
    explicit BenchScene(KeyOrder order)
    {
        Ruviv::PShaderGroup* opaque = make<Ruviv::PShaderGroup>("opaque");
        Ruviv::PShaderGroup* sorted = make<Ruviv::PShaderGroup>("sorted");
        sorted->setInstancesRequireSorting(true);
        Ruviv::PShaderInstance* materials[2] = {
            opaque->createShaderInstance(database, "opaqueMaterial", nullptr),
            sorted->createShaderInstance(database, "sortedMaterial", nullptr)};
        camera = make<Ruviv::PCameraNode>("camera");
        camera->setFarPlane(100000.0f);
        camera->updateViewMatrices();

        root = make<Ruviv::PNode>("root");
        uint32_t state = 1;
        uint32_t instances = 0;
        for (uint32_t g = 0; g < kGroups; ++g) {
            auto* group = make<Ruviv::PNode>(nullptr);
            check(root->appendChild(group));
            const bool sortedGroup = g % 4 == 3;
            for (uint32_t n = 0; n < kNodesPerGroup; ++n) {
                if (n % 2 == 1) {
                    check(group->appendChild(make<Ruviv::PNode>(nullptr)));
                    continue;
                }
                auto* node = make<Ruviv::PRenderNode>(nullptr);
                node->setBounds(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
                // Ordered: opaque instances arrive near to far, sorted ones far to near, so both
                // trees receive ascending keys. Random: depths drawn at random.
                state = state * 214013u + 2531011u;
                const float step = static_cast<float>(instances);
                const float depth = order == KeyOrder::Random
                                        ? 10.0f + static_cast<float>((state >> 16) % 50000)
                                    : sortedGroup ? 60000.0f - step
                                                  : 10.0f + step;
                node->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -depth)));
                auto* instance = make<Ruviv::PRenderStreamInstance>(nullptr);
                check(instance->setShaderInstance(materials[sortedGroup ? 1 : 0], false));
                check(node->addRenderInstance(instance));
                check(group->appendChild(node));
                ++instances;
            }
        }
        Ruviv::PTraversalTransform transform;
        (void)transform.traverseFrom(root, nullptr);
    }

    Ruviv::PNode* root = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
};

// One frame's traversal of the scene: a render traversal culls every node against the camera,
// queues the 5,000 instances in the two sort trees, and both trees are flattened into render lists.
void traverseCullAndQueue(benchmark::State& state, KeyOrder order)
{
    BenchScene scene(order);
    uint32_t listed = 0;
    for (auto _ : state) {
        Ruviv::getGlobalScratchHeap().reset();
        Ruviv::PVisibleTraversalRender traversal(scene.camera, Ruviv::PVisibleTraversalRender::kAllPasses);
        traversal.traverseIterative(scene.root, nullptr);
        Ruviv::PRenderQueueStatistics statistics;
        listed = 0;
        for (Ruviv::PRenderSortTree* tree : {&traversal.getOpaqueQueue(), &traversal.getSortedQueue()}) {
            for (Ruviv::PRenderQueueEntry* e = Ruviv::PVisibleTraversal::flattenSortTree(*tree, &statistics);
                 e != nullptr; e = e->getNext()) {
                ++listed;
            }
        }
        benchmark::DoNotOptimize(listed);
        benchmark::DoNotOptimize(statistics);
    }
    if (listed != kGroups * ((kNodesPerGroup + 1) / 2)) {
        state.SkipWithError("not every instance was queued");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
    // Seconds per node (shown with an SI prefix: "n" is nanoseconds).
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderTraversal_RandomKeys(benchmark::State& state)
{
    traverseCullAndQueue(state, KeyOrder::Random);
}
BENCHMARK(BM_RenderTraversal_RandomKeys)->Unit(benchmark::kMicrosecond);

// Must stay within 1.5 times the random-key run: the sort queues cost no more on ordered keys.
void BM_RenderTraversal_OrderedKeys(benchmark::State& state)
{
    traverseCullAndQueue(state, KeyOrder::Ordered);
}
BENCHMARK(BM_RenderTraversal_OrderedKeys)->Unit(benchmark::kMicrosecond);

} // namespace
