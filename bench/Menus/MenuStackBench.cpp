#include "Menus/Menu.h"
#include "Menus/MenuMouse.h"
#include "Menus/MenuStack.h"
#include "Menus/MenuXmlAttributes.h"

#include "Application/SoundManager.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every scalar and array allocation of the program is counted, so a benchmark can report those its
// loop makes.
namespace {

std::atomic<size_t> allocationCount{0};

void* countedAllocation(size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size)
{
    return countedAllocation(size);
}
void* operator new[](size_t size)
{
    return countedAllocation(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

constexpr int32_t kButtons = 20;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kWindowWidth = 1280;
constexpr int32_t kWindowHeight = 720;

// A menu state in the state machine, a layer on the scene stack, the sound manager, and a stack whose
// one menu holds 20 buttons and the music "w1l1" with tracks 0 and 3, shown, the pointer resting on
// its last button.
class MenuWorld
{
public:
    MenuWorld()
    {
        (void)Ruviv::PDatabase::createDatabase("menubench", nullptr, layer);
        scene = std::make_unique<Scene>(layer);
        SceneStack::getInstance().pushScene(scene.get());
        StateManager::getInstance().registerState(kMenuStateId, &menuState);
        (void)StateManager::getInstance().changeState(kMenuStateId);
        StateManager::getInstance().update(0.0f);
        DEBUGGING_SKIP_SPLASH_SCREENS = true;
        setSoundManager(new SoundManager());

        menu = new Menu("bench");
        MenuXmlAttributes button = MenuXmlAttributes::documentDefaults();
        button.position = Vector2(0.0f, -0.95f);
        for (int32_t i = 0; i < kButtons; ++i) {
            button.text = "Button " + std::to_string(i);
            button.tag = "button" + std::to_string(i);
            menu->onButton(button);
            button.position.y += button.itemheight;
        }
        MenuXmlAttributes music = MenuXmlAttributes::documentDefaults();
        music.activetracks = {0, 3};
        menu->onMusic(music);
        stack.addMenu("bench", menu);
        stack.showMenu("bench");
        stack.update(kFrameTime);

        const Vector2 last = menu->getItems().back().text->getPosition();
        pointer.x = static_cast<int32_t>(last.x * kWindowHeight / 2.0f) + kWindowWidth / 2;
        pointer.y = static_cast<int32_t>(last.y * kWindowHeight / 2.0f) + kWindowHeight / 2;
        pointer.windowWidth = kWindowWidth;
        pointer.windowHeight = kWindowHeight;
        setMenuMouseSource([this] { return pointer; });
    }

    ~MenuWorld()
    {
        setMenuMouseSource(nullptr);
        deleteSoundManager();
        StateManager::getInstance().registerState(kMenuStateId, nullptr);
        SceneStack::getInstance().popScene();
    }

    State menuState;
    uint32_t layer = 0;
    std::unique_ptr<Scene> scene;
    MenuStack stack;
    Menu* menu = nullptr;
    MenuMouse pointer;
};

// The same hit test as the menu's: the text's box widened by the hover buffer.
bool inBox(const TextSprite& text, const Vector2& p)
{
    const Vector2 size = text.getScaledSize();
    const Vector2 at = text.getPosition();
    const float b = size.y * MENU_MOUSE_HOVER_SIZE_BUFFER;
    return p.x >= at.x - size.x / 2.0f - b && p.x <= at.x + size.x / 2.0f + b &&
           p.y >= at.y - size.y / 2.0f - b && p.y <= at.y + size.y / 2.0f + b;
}

// One frame of the shown menu through its stack: input, the music kept and its seven track volumes,
// the pointer's hit tests down to the last button.
void BM_MenuStackUpdateOf20Buttons(benchmark::State& state)
{
    MenuWorld world;
    const size_t before = allocationCount.load();
    for (auto _ : state) {
        world.stack.update(kFrameTime);
    }
    state.counters["allocations_per_update"] =
        static_cast<double>(allocationCount.load() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MenuStackUpdateOf20Buttons)->Unit(benchmark::kMicrosecond);

// The peer: the same 20 hit tests and the same eight sound-manager calls in a plain loop.
void BM_PlainHitTestsAndSoundCallsOf20Buttons(benchmark::State& state)
{
    MenuWorld world;
    SoundManager* sound = getSoundManager();
    const std::vector<std::string> musicSet{world.menu->getMusicName()};
    const std::vector<int32_t>& volumes = world.menu->getTrackVolumes();
    const Vector2 p = Menu::getMousePosition();
    const size_t before = allocationCount.load();
    for (auto _ : state) {
        int32_t hit = -1;
        for (size_t i = 0; i < world.menu->getItems().size() && hit < 0; ++i) {
            if (inBox(*world.menu->getItems()[i].text, p)) {
                hit = static_cast<int32_t>(i);
            }
        }
        benchmark::DoNotOptimize(hit);
        sound->setMusicTracks(musicSet);
        for (size_t i = 0; i < volumes.size(); ++i) {
            sound->setMusicParameter(static_cast<int>(i), static_cast<float>(volumes[i]), musicSet[0]);
        }
    }
    state.counters["allocations_per_update"] =
        static_cast<double>(allocationCount.load() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainHitTestsAndSoundCallsOf20Buttons)->Unit(benchmark::kMicrosecond);

} // namespace

// The content catalogue keeps its databases until the process ends: the engine stays initialised for
// the whole run, on the tree's staged root.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Ruviv::registerFrameworkUtilities();
    PAnimationTransitionController::registerClass();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "the engine cannot be initialised\n");
        return 1;
    }
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ruviv::terminate();
    return 0;
}
