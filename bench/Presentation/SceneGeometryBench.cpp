/*
 * Compares the cost of spawning a batch of quads through the scene with building the same objects
 * by hand, and holds the entry point that starts the engine for the benchmark run. An iteration
 * builds the scene's batch, then the peer's batch in the same database, and deletes both with the
 * timer paused so that the next one starts from the same state. The main function brings up the
 * engine, the root directory and the content catalogue in that order, since the benchmarks fetch
 * their content from the catalogue.
 */
#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"

#include "Foundation/DatabaseHolds.h"
#include "Foundation/RootDirectory.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "core/PUniqueName.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PFrameworkUtilities.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PRootNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Quads a chunk of level geometry spawns at once.
constexpr int kQuads = 200;

// The chunk-spawn spike: kQuads quads, each through Scene::addGeometryAsNode with a new instance of
// the catalogue's shader, against the peer of the same data built directly with the convenience
// library (createSegmentSet, a render node, createRenderInstances with a new instance of the same
// group). Both run in every iteration; the peer's time and the ratio are reported beside it.
void BM_ChunkSpawnAgainstDirectCreation(benchmark::State& state)
{
    uint32_t layer = 0;
    if (Ruviv::PDatabase::createDatabase("benchLayer", nullptr, layer) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    {
        Scene scene(layer);
        setMainRenderDatabase(layer);
        // Fetched once outside the loop, so making the shader group is not measured. Both sides
        // then draw their instances from this one group.
        Shader* shader =
            ContentManager::getInstance().getShader("benchQuads", "mesh_vert", "font_frag", false);
        if (shader->getGroup() == nullptr) {
            state.SkipWithError("the shipped programs cannot be made");
            return;
        }
        SceneGeometry quad;
        quad.fromRectangles({Rectanglef(0, 0, 32, 32)}, 0.0f);
        // The layout of the peer's vertices: position and normal of three floats and a texture
        // coordinate of two, 8 floats or 32 bytes a vertex.
        const Ruviv::Extra::StreamDefinition streams[] = {
            {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex},
            {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::normal},
            {Ruviv::kDataTypeFloat2, &Ruviv::PRenderType::st},
        };
        double sceneSeconds = 0;
        double peerSeconds = 0;
        for (auto _ : state) {
            std::vector<std::unique_ptr<SceneGeometryNode>> records;
            // Reserving here, before the clock starts, keeps the growth of the vector out of the
            // scene's time.
            records.reserve(kQuads);
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kQuads; ++i) {
                records.emplace_back(scene.addGeometryAsNode(quad, shader->createShaderInstance()));
            }
            auto middle = std::chrono::steady_clock::now();
            std::vector<Ruviv::PSegmentSet*> sets;
            std::vector<Ruviv::PRenderNode*> nodes;
            {
                // The peer takes the lock once for its 200 quads, and both taking and releasing it
                // count in its time.
                Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseExclusive);
                for (int i = 0; i < kQuads; ++i) {
                    // The 3 has to match the number of entries in streams. PUniqueName derives a
                    // name from the database, as the 200 sets would otherwise all ask for
                    // "peerSet".
                    Ruviv::PSegmentSet* set = Ruviv::Extra::createSegmentSet(
                        database, Ruviv::PUniqueName(database, "%s", "peerSet").c_str(), 4, 4,
                        Ruviv::kDataTypeUint, Ruviv::kPrimitiveQuads, 3, streams);
                    Ruviv::PRenderNode* node = nullptr;
                    (void)database->createObject(Ruviv::PUniqueName(database, "%s", "peerNode").c_str(),
                                                 node);
                    (void)scene.getRootNode()->addChild(node);
                    Ruviv::PShaderInstance* instance = shader->getGroup()->createShaderInstance(
                        database, Ruviv::PUniqueName(database, "%s", "peerShader").c_str(), nullptr);
                    (void)Ruviv::Extra::createRenderInstances(node, set, instance);
                    // Sets and nodes are pushed in step, so the same index finds a node and the
                    // set it draws when they are deleted.
                    sets.push_back(set);
                    nodes.push_back(node);
                }
                unlockDatabase(layer);
            }
            auto end = std::chrono::steady_clock::now();
            // Separate sums are needed because the benchmark's own timer sees the two sides as one
            // span.
            sceneSeconds += std::chrono::duration<double>(middle - start).count();
            peerSeconds += std::chrono::duration<double>(end - middle).count();
            benchmark::DoNotOptimize(records.data());

            // Deletion would otherwise be measured as part of the spawn. The exclusive hold covers
            // the removal of both batches.
            state.PauseTiming();
            (void)lockDatabase(layer, kDatabaseExclusive);
            records.clear();
            for (size_t i = 0; i < nodes.size(); ++i) {
                // Shader instances go first, then the node, and last the segment set, so the set
                // outlives the node whose render instances use it.
                Scene::replaceShadersInNodeAndDelete(nodes[i], nullptr, true);
                delete nodes[i];
                Ruviv::Extra::destroySegmentSet(sets[i]);
            }
            unlockDatabase(layer);
            state.ResumeTiming();
        }
        const double iterations = static_cast<double>(state.iterations());
        state.counters["scene_us_per_chunk"] = sceneSeconds / iterations * 1e6;
        state.counters["peer_us_per_chunk"] = peerSeconds / iterations * 1e6;
        // A ratio of 1.5 means the scene takes half as long again as direct creation. It is
        // reported as 0 when the peer's sum is zero, which avoids a division by zero.
        state.counters["scene_over_peer"] = peerSeconds > 0 ? sceneSeconds / peerSeconds : 0;
        state.SetItemsProcessed(state.iterations() * kQuads);
        setMainRenderDatabase(0);
    }
    releaseDatabase(layer);
}
BENCHMARK(BM_ChunkSpawnAgainstDirectCreation)->Unit(benchmark::kMicrosecond);

} // namespace

// The content catalogue keeps its databases until the process ends, as in the game: the engine stays
// initialised for the whole run, on the tree's staged root.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Both registrations come before initialise(), so the classes are known to the engine when it
    // starts.
    Ruviv::registerFrameworkUtilities();
    PAnimationTransitionController::registerClass();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "the engine cannot be initialised\n");
        return 1;
    }
    // The root must be set before the catalogue's init(), which comes next and works with content
    // below it.
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    // Runs the benchmarks registered in the whole program that pass the command line's filter, not
    // just the one above.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ruviv::terminate();
    return 0;
}
