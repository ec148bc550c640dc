// A frame of the local play set-up's update (its two profile controllers, four device icons, the
// player panels and the start button) against its peer in the same run: the plain menu's update of the
// same layout. Counters: microseconds of each, their ratio, and the TrueType lines made during the
// timed frames (none is expected: the lines are made when the menu shows).

#include "Menus/FancyPlayMenu.h"
#include "Menus/FancyPlayMenuController.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/GameContext.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "framework/FWInputRegistry.h"
#include "scene/PCameraNode.h"

#include "BenchWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kFramesPerIteration = 60;

Scene* layer = nullptr;

// The controllers' TrueType lines, to tell whether any was made again.
std::vector<const void*> linesOf(const FancyPlayMenu& menu)
{
    std::vector<const void*> lines;
    for (const auto& controller : menu.getControllers()) {
        for (const auto& line : controller->getLines()) {
            lines.push_back(line.get());
        }
    }
    return lines;
}

void BM_SetUpMenuUpdateAgainstPlainMenuUpdate(benchmark::State& state)
{
    SceneStack::getInstance().pushScene(layer);
    FancyPlayMenu setUp;
    setUp.load();
    setUp.show();
    Menu plain("fancyplaymenu");
    plain.setHandlesLobbyInvitations(true);
    plain.load();
    plain.show();
    if (setUp.getControllers().size() != 2 || setUp.getDeviceIcons().size() != 4) {
        state.SkipWithError("the set-up has not two controllers and four icons");
        SceneStack::getInstance().popScene();
        return;
    }
    const std::vector<const void*> linesBefore = linesOf(setUp);
    double setUpSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFramesPerIteration; ++frame) {
            setUp.update(kFrameTime);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFramesPerIteration; ++frame) {
            plain.update(kFrameTime);
        }
        const auto end = std::chrono::steady_clock::now();
        setUpSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const std::vector<const void*> linesAfter = linesOf(setUp);
    size_t remade = linesAfter.size() > linesBefore.size() ? linesAfter.size() - linesBefore.size() : 0;
    for (size_t i = 0; i < linesBefore.size() && i < linesAfter.size(); ++i) {
        remade += linesBefore[i] != linesAfter[i] ? 1 : 0;
    }
    setUp.hide();
    plain.hide();
    SceneStack::getInstance().popScene();
    const double frames = static_cast<double>(state.iterations()) * kFramesPerIteration;
    state.counters["setup_us"] = setUpSeconds / frames * 1e6;
    state.counters["menu_us"] = plainSeconds / frames * 1e6;
    state.counters["setup_over_menu"] = plainSeconds > 0 ? setUpSeconds / plainSeconds : 0;
    state.counters["ttf_lines_made"] = static_cast<double>(remade);
}
BENCHMARK(BM_SetUpMenuUpdateAgainstPlainMenuUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One window and one menu layer for the whole run (the content catalogue keeps its databases until the
// process ends), on the tree's staged root, with the profiles made.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MenuBench::BenchWindow window(1280, 720);
    if (!window.isOpen()) {
        std::fprintf(stderr, "no OpenGL window for the set-up menu benchmark\n");
        return 1;
    }
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    auto context = std::make_unique<GameContext>(
        &window.application(), 0, window.application().getRenderInterface(), std::string("file:") + PIMLOX_STAGED_ROOT);
    ProfileManager::getInstance().initialise();
    uint32_t database = 0;
    if (Ruviv::PDatabase::createDatabase("setupbench.ruvv", nullptr, database) != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "no database for the set-up menu benchmark\n");
        return 1;
    }
    auto scene = std::make_unique<Scene>(database);
    const float aspect = 1280.0f / 720.0f;
    scene->getCamera()->setOrthographic(-aspect, aspect, -aspect, aspect);
    layer = scene.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    layer = nullptr;
    scene.reset();
    context.reset();
    return 0;
}
