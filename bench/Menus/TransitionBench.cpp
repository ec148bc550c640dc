#include "Menus/LevelTransition.h"

#include "Client/TransitionEye.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include "core/PDatabase.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kEyes = 100;

// One frame of the transition with every cell of the default 10 by 10 grid holding eyes: the closed
// eyes looked for, the 100 eyes stepped, the timers and a spawn that finds no free cell. The burst is
// made longer than the grid so no eye closes meanwhile.
void BM_LevelTransitionUpdateOf100Eyes(benchmark::State& state)
{
    const int32_t savedBurst = TRANSITION_INITIAL_SPAWN_COUNT;
    TRANSITION_INITIAL_SPAWN_COUNT = kEyes + 1;
    seedRandom(7);
    LevelTransition transition;
    transition.enter();
    while (transition.getPlaced() < kEyes) {
        transition.update(kFrameTime);
    }
    for (auto _ : state) {
        transition.update(kFrameTime);
    }
    benchmark::DoNotOptimize(transition.getPlaced());
    state.SetItemsProcessed(state.iterations() * kEyes);
    transition.leave();
    TRANSITION_INITIAL_SPAWN_COUNT = savedBurst;
}
BENCHMARK(BM_LevelTransitionUpdateOf100Eyes)->Unit(benchmark::kMicrosecond);

// The peer: the same 100 eyes stepped in a plain loop over their scene.
void BM_PlainUpdateOf100TransitionEyes(benchmark::State& state)
{
    uint32_t database = 0;
    (void)Ruviv::PDatabase::createDatabase("transitionbench", nullptr, database);
    auto scene = std::make_unique<Scene>(database);
    SceneStack::getInstance().pushScene(scene.get());
    seedRandom(7);
    std::vector<std::unique_ptr<TransitionEye>> eyes;
    for (int32_t i = 0; i < kEyes; ++i) {
        eyes.push_back(std::make_unique<TransitionEye>());
        eyes.back()->setPosition(
            Vector2(static_cast<float>(i % 10) * 0.2f - 0.9f, static_cast<float>(i / 10) * 0.2f - 0.9f));
    }
    for (auto _ : state) {
        for (const std::unique_ptr<TransitionEye>& eye : eyes) {
            eye->update(kFrameTime);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEyes);
    eyes.clear();
    SceneStack::getInstance().popScene();
}
BENCHMARK(BM_PlainUpdateOf100TransitionEyes)->Unit(benchmark::kMicrosecond);

} // namespace
