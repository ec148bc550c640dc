/*
 * Times a frame of character animation through the game's controllers and through bare engine
 * controllers, inside one benchmark loop. Two databases keep the sides apart, so evaluating the
 * networks of one does not touch the models of the other. Setup builds both crowds from the same
 * model, then the loop advances the engine's global time once and runs the two sides back to back.
 * The benchmark's own time therefore covers both, and the split is found only in the counters.
 * Teardown clears the shared engine state before it releases the databases.
 */
#include "Presentation/AnimationController.h"
#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"

#include "Foundation/DatabaseHolds.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

// One frame of N walking demo characters: each AnimationController::update, then the engine's
// evaluation of their networks (three clip players under the transition blender), against N copies of
// the same model each played by one plain engine animation controller on the same walk clip
// (Extra::createSimpleAnimation), evaluated the same way in a database of their own. Both run every
// iteration; the peer's time and the ratio are reported beside it.
void BM_CharacterAnimationAgainstPlainControllers(benchmark::State& state)
{
    const auto characters = static_cast<int>(state.range(0));
    uint32_t layer = 0;
    uint32_t peerLayer = 0;
    if (Ruviv::PDatabase::createDatabase("benchCharacters", nullptr, layer) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::PDatabase::createDatabase("benchPeers", nullptr, peerLayer) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    // The engine is given a raw pointer into this vector (65536 slots), so the vector must stay
    // alive and must not be resized while networks are evaluated.
    std::vector<Ruviv::PAnimationSlot> scratch(1 << 16);
    Ruviv::PAnimationNetworkInstance::setScratch(scratch.data(), static_cast<uint32_t>(scratch.size()));
    {
        Scene scene(layer);
        Scene peers(peerLayer);
        setMainRenderDatabase(layer);
        std::vector<std::unique_ptr<AnimationController>> controllers;
        for (int i = 0; i < characters; ++i) {
            Ruviv::PNode* model = nullptr;
            controllers.emplace_back(scene.addAnimatedModel("critter", "critter_moves", model));
            controllers.back()->play(1, 20.0f);
        }
        ContentManager& content = ContentManager::getInstance();
        const std::vector<Ruviv::PAnimation*> clips = content.getAnimatedModelClips(content.getModelPath("critter"));
        // front() is valid because the smallest registered argument is 1. At least six clips are
        // required because index 4 is read below.
        if (!controllers.front()->isActive() || clips.size() < 6) {
            state.SkipWithError("the demo character cannot be loaded");
            return;
        }
        // The walk is the fifth clip: Idle, JumpDown, JumpUp, Look, then the walk and the run.
        Ruviv::PAnimation* walk = clips[4];
        auto* set = Ruviv::linkCast<Ruviv::PAnimationSet>(walk->getDatabase()->findObject("animation critter_moves"));
        // The exclusive hold spans the whole peer setup, since both the models and their
        // controllers are created in this database. The failure path inside the loop has to give
        // it back before returning.
        Ruviv::PDatabase* peerDatabase = lockDatabase(peerLayer, kDatabaseExclusive);
        for (int i = 0; i < characters; ++i) {
            Ruviv::PNode* model = peers.addModel("critter");
            if (model == nullptr ||
                Ruviv::Extra::createSimpleAnimation(peerDatabase, set, walk, model) != Ruviv::PE_RESULT_NO_ERROR) {
                unlockDatabase(peerLayer);
                state.SkipWithError("the peer cannot be built");
                return;
            }
        }
        unlockDatabase(peerLayer);
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(layer);
        double oursSeconds = 0;
        double peerSeconds = 0;
        for (auto _ : state) {
            (void)Ruviv::PTimeController::advanceGlobalTime(kFrameTime);
            // The clock starts after the global time step, so neither side is charged for it.
            const auto start = std::chrono::steady_clock::now();
            for (const auto& controller : controllers) {
                controller->update(kFrameTime);
            }
            // Belongs to the first measured span: the controllers' updates and the evaluation of
            // their networks together make up "ours".
            Ruviv::updateAnimationNetworks(database);
            const auto middle = std::chrono::steady_clock::now();
            Ruviv::updateAnimationNetworks(peerDatabase);
            const auto end = std::chrono::steady_clock::now();
            oursSeconds += std::chrono::duration<double>(middle - start).count();
            peerSeconds += std::chrono::duration<double>(end - middle).count();
        }
        // The sums cover the whole run, so dividing by the iterations gives seconds per frame: 0.5
        // s over 1000 iterations is 500 us.
        const double iterations = static_cast<double>(state.iterations());
        state.counters["ours_us_per_frame"] = oursSeconds / iterations * 1e6;
        state.counters["peer_us_per_frame"] = peerSeconds / iterations * 1e6;
        state.counters["ours_over_peer"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
        state.SetItemsProcessed(state.iterations() * characters);
        // The controllers go while the scene that made their models still exists, because scene
        // ends only with this block.
        controllers.clear();
        setMainRenderDatabase(0);
    }
    // Takes the pointer back from the engine before the scratch vector is destroyed at the end of
    // the function.
    Ruviv::PAnimationNetworkInstance::setScratch(nullptr, 0);
    releaseDatabase(peerLayer);
    releaseDatabase(layer);
}
BENCHMARK(BM_CharacterAnimationAgainstPlainControllers)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
