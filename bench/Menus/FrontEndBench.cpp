// A frame of the front end at 1280 x 720 on Mesa: the menu state's update (characters, menus,
// bubbles, trees) and its three layers drawn, against its peer in the same run, three full-screen
// quads drawn alone in three layers; each frame is read back. Counters: frames per second of each.

#include "Menus/MenuState.h"

#include "Client/Client.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"

#include "Foundation/GameContext.h"
#include "Foundation/Rectangle.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "framework/FWInputRegistry.h"
#include "framework/PApplication.h"
#include "render/PRenderInterface.h"
#include "scene/PCameraNode.h"

#include "BenchWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kAspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);

MenuBench::BenchWindow* benchWindow = nullptr;

// Made on a benchmark's first run (Google Benchmark runs each function several times) and torn down by
// main, while the engine is up.
struct FrontEnd
{
    std::unique_ptr<GameContext> context;
    std::unique_ptr<MenuState> menus;
    std::vector<std::unique_ptr<Scene>> quadScenes;
    std::vector<SceneGeometryNode*> quads;
    std::vector<uint32_t> quadLayers;
};
FrontEnd* world = nullptr;

// Draws the layers and reads the frame back (both benchmarks pay the same read).
void drawLayers(const std::vector<uint32_t>& layers, benchmark::State& state)
{
    if (!benchWindow->drawFrame(layers)) {
        state.SkipWithError("the window is not 1280 x 720");
    }
}

void BM_FrontEndFrame(benchmark::State& state)
{
    if (world->menus == nullptr) {
        world->menus = std::make_unique<MenuState>();
        world->menus->enter();
        world->menus->update(kFrameTime);
    }
    for (auto _ : state) {
        world->menus->update(kFrameTime);
        drawLayers(world->menus->getDatabases(), state);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrontEndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: three layers of one full-screen quad each, with the engine's default shader.
void BM_ThreeFullScreenQuads(benchmark::State& state)
{
    for (int i = static_cast<int>(world->quadLayers.size()); i < 3; ++i) {
        uint32_t database = 0;
        const std::string name = "benchquads" + std::to_string(i) + ".ruvv";
        if (Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, database) != Ruviv::PE_RESULT_NO_ERROR) {
            state.SkipWithError("no database");
            return;
        }
        auto scene = std::make_unique<Scene>(database);
        scene->getCamera()->setOrthographic(-kAspect, kAspect, -kAspect, kAspect);
        SceneGeometry quad;
        quad.fromRectangles({Rectanglef(-kAspect, -1.0f, 2.0f * kAspect, 2.0f)}, -1.0f);
        world->quads.push_back(scene->addGeometryAsNode(quad, nullptr, -1, false));
        world->quadLayers.push_back(database);
        world->quadScenes.push_back(std::move(scene));
    }
    for (auto _ : state) {
        drawLayers(world->quadLayers, state);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThreeFullScreenQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One window for the whole run (the content catalogue keeps its databases until the process ends), on
// the tree's staged root.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MenuBench::BenchWindow window(kWidth, kHeight);
    if (!window.isOpen()) {
        std::fprintf(stderr, "no OpenGL window for the front-end benchmark\n");
        return 1;
    }
    benchWindow = &window;
    Ruviv::PApplication* application = &window.application();
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    FrontEnd frontEnd;
    frontEnd.context = std::make_unique<GameContext>(application, 0, application->getRenderInterface(),
                                                     std::string("file:") + PIMLOX_STAGED_ROOT);
    world = &frontEnd;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (frontEnd.menus != nullptr) {
        frontEnd.menus->leave();
        frontEnd.menus.reset();
    }
    for (SceneGeometryNode* quad : frontEnd.quads) {
        destroyGeometryNode(quad);
    }
    frontEnd.quadScenes.clear();
    world = nullptr;
    return 0;
}
