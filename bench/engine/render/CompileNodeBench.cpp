#include "RenderBenchDatabase.h"

#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "render/PCompileNode.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PTraversalTransform.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// A subtree of 10,000 nodes: its top, `splits` nodes below it, and 100 groups of 99 nodes shared out
// among those; every other node of a group is a render node (half of them out of view), one render
// node in ten carries a render instance. The top and the split nodes are compile nodes or plain nodes.
constexpr uint32_t kGroups = 100;
constexpr uint32_t kNodesPerGroup = 99;
constexpr uint32_t kWorkers = 4;

enum class Layout { Plain, CompiledTop, CompiledSplits };

class CompileBenchScene : public Bench::RenderBenchDatabase
{
public:
    CompileBenchScene(Layout layout, uint32_t splits) : RenderBenchDatabase(kWorkers)
    {
        Ruviv::PShaderGroup* group = make<Ruviv::PShaderGroup>("opaque");
        Ruviv::PShaderInstance* material = group->createShaderInstance(database, "material", nullptr);
        camera = make<Ruviv::PCameraNode>("camera");
        camera->setFarPlane(100000.0f);
        camera->updateViewMatrices();

        // Built below plain nodes and moved under the compile nodes at the end, so every table is
        // built once.
        root = make<Ruviv::PNode>("root");
        Ruviv::PNode* top = make<Ruviv::PNode>("top");
        Ruviv::PNode* parts[kGroups] = {};
        for (uint32_t s = 0; s < splits; ++s) {
            parts[s] = make<Ruviv::PNode>(nullptr);
        }
        uint32_t state = 1;
        for (uint32_t g = 0; g < kGroups; ++g) {
            auto* holder = make<Ruviv::PNode>(nullptr);
            check(parts[g % splits]->appendChild(holder));
            for (uint32_t n = 0; n < kNodesPerGroup; ++n) {
                state = state * 214013u + 2531011u;
                const float x = static_cast<float>((state >> 16) % 200) - 100.0f;
                Ruviv::PNode* node = nullptr;
                if (n % 2 == 0) {
                    auto* renderNode = make<Ruviv::PRenderNode>(nullptr);
                    renderNode->setBounds(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
                    if (n % 10 == 0) {
                        auto* instance = make<Ruviv::PRenderStreamInstance>(nullptr);
                        check(instance->setShaderInstance(material, false));
                        check(renderNode->addRenderInstance(instance));
                        ++instances;
                    }
                    node = renderNode;
                } else {
                    node = make<Ruviv::PNode>(nullptr);
                }
                // Half of the nodes stand behind the camera.
                node->setLocalMatrix(
                    Matrix4::translation(Vector3(x * 0.1f, 0.0f, n % 4 < 2 ? -50.0f : 50.0f)));
                check(holder->appendChild(node));
            }
        }
        for (uint32_t s = 0; s < splits; ++s) {
            Ruviv::PNode* part = parts[s];
            if (layout == Layout::CompiledSplits) {
                part = make<Ruviv::PCompileNode>(nullptr);
                while (Ruviv::PNode* child = parts[s]->getFirstChild()) {
                    check(part->appendChild(child));
                }
            }
            check(top->appendChild(part));
        }
        Ruviv::PNode* subtreeTop = top;
        if (layout == Layout::CompiledTop) {
            subtreeTop = make<Ruviv::PCompileNode>("compiledTop");
            while (Ruviv::PNode* child = top->getFirstChild()) {
                check(subtreeTop->appendChild(child));
            }
        }
        check(root->appendChild(subtreeTop));
        Ruviv::PTraversalTransform transform;
        (void)transform.traverseFrom(root, nullptr);
        nodes = 1 + splits + kGroups * (1 + kNodesPerGroup);
    }

    Ruviv::PNode* root = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
    uint32_t nodes = 0;
    uint32_t instances = 0;
};

// One frame: a render traversal that brings the global matrices up to date and culls the render
// nodes, walking the subtree itself or handing it to the compile jobs, then queueing the visible
// instances.
void walk(benchmark::State& state, Layout layout, uint32_t splits)
{
    CompileBenchScene scene(layout, splits);
    if (layout != Layout::Plain && !Ruviv::PCompileNode::hasWorkerPool()) {
        state.SkipWithError("no worker pool");
        return;
    }
    uint32_t listed = 0;
    for (auto _ : state) {
        Ruviv::getGlobalScratchHeap().reset();
        Ruviv::PVisibleTraversalTransformAndRender traversal(scene.camera,
                                                             Ruviv::PVisibleTraversalRender::kAllPasses);
        traversal.traverseIterative(scene.root, nullptr);
        listed = 0;
        for (Ruviv::PRenderQueueEntry* e =
                 Ruviv::PVisibleTraversal::flattenSortTree(traversal.getOpaqueQueue(), nullptr);
             e != nullptr; e = e->getNext()) {
            ++listed;
        }
        benchmark::DoNotOptimize(listed);
    }
    // The instances of the render nodes in front of the camera.
    if (listed != scene.instances / 2) {
        state.SkipWithError("the walk did not queue the visible instances");
    }
    // Seconds per node (shown with an SI prefix: "n" is nanoseconds).
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * scene.nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The subtree walked by the render traversal on the main thread.
void BM_SubtreeWalk_Plain(benchmark::State& state)
{
    walk(state, Layout::Plain, kWorkers * 2);
}
BENCHMARK(BM_SubtreeWalk_Plain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole subtree below one compile node: one job on one of the 4 workers.
void BM_SubtreeWalk_CompiledOneNode(benchmark::State& state)
{
    walk(state, Layout::CompiledTop, kWorkers * 2);
}
BENCHMARK(BM_SubtreeWalk_CompiledOneNode)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The subtree split among 8 compile nodes: 8 jobs shared by the 4 workers.
void BM_SubtreeWalk_CompiledEightNodes(benchmark::State& state)
{
    walk(state, Layout::CompiledSplits, kWorkers * 2);
}
BENCHMARK(BM_SubtreeWalk_CompiledEightNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
