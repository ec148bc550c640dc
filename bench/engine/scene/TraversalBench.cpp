/*
 * Measures how fast a transform traversal runs over a generated node tree of 10,000 or 100,000
 * nodes. BenchScene starts the engine and builds the tree before the timed loop, and its
 * destructor removes the database before it terminates the engine. The constructor reports failure
 * through the public root pointer, which the benchmark must test before it uses the scene.
 */
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "scene/PNode.h"
#include "scene/PSceneModule.h"
#include "scene/PTraversalTransform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A scene of `count` nodes, filled breadth-first with `branching` children per node (about seven
// levels for 10k nodes at branching 4), each with a small rotation and offset.
class BenchScene
{
public:
    // Needs a count of at least 1, since the first node becomes the root, and a branching of at
    // least 1, since it is a divisor.
    BenchScene(uint32_t count, uint32_t branching)
    {
        if (Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::PDatabase::createDatabase("bench", nullptr, databaseId) != Ruviv::PE_RESULT_NO_ERROR) {
            return;
        }
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(databaseId);
        std::vector<Ruviv::PNode*> nodes;
        nodes.reserve(count);
        char name[32];
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof(name), "n%u", i);
            Ruviv::PNode* node = nullptr;
            if (database->createObject(name, node) != Ruviv::PE_RESULT_NO_ERROR) {
                return;
            }
            // The angle cycles through seven values, 0 to 0.06 radians, so neighbouring nodes do
            // not share one matrix.
            node->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.5f, 0.0f)) *
                                 Matrix4::rotationY(0.01f * static_cast<float>(i % 7)));
            // The parent of node i is node (i - 1) / branching: with branching 4, nodes 1 to 4 go
            // below node 0 and nodes 5 to 8 below node 1. The test for i > 0 leaves the root
            // without a parent and keeps the unsigned subtraction from wrapping.
            if (i > 0 && nodes[(i - 1) / branching]->appendChild(node) != Ruviv::PE_RESULT_NO_ERROR) {
                return;
            }
            nodes.push_back(node);
        }
        // Set as the last step, so a root that is still null means that some earlier step failed.
        root = nodes.front();
    }
    ~BenchScene()
    {
        if (databaseId != 0) {
            (void)Ruviv::PDatabaseRegistry::removeDatabase(databaseId);
        }
        Ruviv::terminate();
    }
    BenchScene(const BenchScene&) = delete;
    BenchScene& operator=(const BenchScene&) = delete;

    Ruviv::PNode* root = nullptr;

private:
    uint32_t databaseId = 0;
};

// Nodes per second of a transform traversal over the whole scene.
void BM_TransformTraversal(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    BenchScene scene(count, 4);
    if (scene.root == nullptr) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    for (auto _ : state) {
        Ruviv::PTraversalTransform transform;
        benchmark::DoNotOptimize(transform.traverseFrom(scene.root, nullptr));
        // Reading a result of the traversal below the root makes its output count as used.
        benchmark::DoNotOptimize(scene.root->getFirstChild()->getGlobalMatrix());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_TransformTraversal)->Arg(10000)->Arg(100000);

} // namespace
