/*
 * Gives the menu tests one shared scene layer, recorded sounds, a pointer they can move and a
 * state machine with two registered states. SetUp installs these as program-wide hooks, and
 * TearDown takes the hooks off again because they refer to the fixture object. The helpers then
 * load a menu, switch the state, place the pointer, draw a frame into an image or build an input
 * record from words.
 */
#include "MenuGLFixture.h"

#include "MenusGLEnvironment.h"

#include "Menus/Menu.h"
#include "Menus/MenuSounds.h"

#include "Application/StateManager.h"

#include "Presentation/MainRenderDatabase.h"
#include "Presentation/SceneStack.h"

#include "Foundation/DatabaseHolds.h"
#include "Foundation/Timer.h"

#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "scene/PCameraNode.h"

#include <gtest/gtest.h>

#include <sstream>

namespace MenusTest {

namespace {

constexpr float kAspect = static_cast<float>(kFrameWidth) / static_cast<float>(kFrameHeight);

} // namespace

// The state is a function static, so the pointer registered with the state manager stays valid
// from test to test.
State& otherState()
{
    static State state;
    return state;
}

RecordingMenuHost& menuHost()
{
    static RecordingMenuHost host;
    return host;
}

void MenuGL::SetUp()
{
    SceneGLFixture::SetUp();
    // One layer for the whole program: the catalogue's fonts keep the textures they loaded into it.
    static Scene* shared = nullptr;
    // The scene is made on first use and kept for the rest of the run, so later tests reuse the
    // same layer and camera.
    if (shared == nullptr) {
        shared = new Scene(getMenusLayer());
        shared->getCamera()->setOrthographic(-kAspect, kAspect, -kAspect, kAspect);
    }
    scene = shared;
    layer = scene->getDatabaseHandle();
    SceneStack::getInstance().pushScene(scene);
    setMainRenderDatabase(layer);
    setCurrentTimerManager(&TimerManager::getInstance());
    // The callback captures this fixture, so TearDown must clear it before the object is
    // destroyed. The same holds for the mouse source below.
    setMenuSoundPlayer([this](int32_t kind) { sounds.push_back(kind); });
    mouse.windowWidth = static_cast<int32_t>(kFrameWidth);
    mouse.windowHeight = static_cast<int32_t>(kFrameHeight);
    setMenuMouseSource([this] { return mouse; });
    // Both ids are registered anew for each test, which also replaces a state that an earlier test
    // put there.
    StateManager::getInstance().registerState(kMenuStateId, &menuHost());
    StateManager::getInstance().registerState(kGameStateId, &otherState());
    enterState(kMenuStateId);
    // The host outlives the tests, so calls recorded earlier are dropped here.
    menuHost().calls.clear();
}

void MenuGL::TearDown()
{
    setMenuMouseSource(nullptr);
    setMenuSoundPlayer(nullptr);
    setCurrentTimerManager(nullptr);
    SceneStack::getInstance().popScene();
    SceneGLFixture::TearDown();
}

std::unique_ptr<Menu> MenuGL::load(const std::string& layout)
{
    auto menu = std::make_unique<Menu>(layout);
    menu->load();
    return menu;
}

void MenuGL::enterState(int32_t id)
{
    StateManager& states = StateManager::getInstance();
    (void)states.changeState(id);
    // changeState only requests the change; an update carries it out, and a time step of zero lets
    // no time pass.
    states.update(0.0f);
    ASSERT_EQ(states.getCurrentStateId(), id);
}

void MenuGL::pointAt(float x, float y, bool down)
{
    const float halfHeight = static_cast<float>(kFrameHeight) / 2.0f;
    // One menu unit is half the frame height on both axes, with the origin in the middle. On a
    // 1280 by 720 frame, x = 0.5 becomes 180 + 640 = 820. The casts cut off fractions, so a point
    // may land up to a pixel nearer the middle.
    mouse.x = static_cast<int32_t>(x * halfHeight) + static_cast<int32_t>(kFrameWidth) / 2;
    mouse.y = static_cast<int32_t>(y * halfHeight) + static_cast<int32_t>(kFrameHeight) / 2;
    // The previous button state moves into wasDown first, so two calls with the button held mean a
    // press followed by a hold.
    mouse.wasDown = mouse.down;
    mouse.down = down;
}

GLTest::RgbImage MenuGL::draw()
{
    Ruviv::PRenderInterface* renderInterface = getApplication().getRenderInterface();
    renderInterface->setClearColour(0.93f, 0.9f, 0.84f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 7);
    EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                           nullptr, nullptr),
              Ruviv::PE_RESULT_NO_ERROR);
    backEnd.endScene(renderInterface);
    // The image is read back after the scene has ended, when drawing is complete.
    return readFrame(renderInterface);
}

PlayerInputState menuInput(const std::string& form)
{
    PlayerInputState state;
    std::istringstream words(form);
    std::string word;
    // Words add up, so "confirm down" sets both buttons, and an empty form leaves the record in
    // its resting state. The two numbers after "axis" are taken from the same stream, the vertical
    // one first.
    while (words >> word) {
        if (word == "up") {
            state.dpadUp = 1;
        } else if (word == "down") {
            state.dpadDown = 1;
        } else if (word == "left") {
            state.dpadLeft = 1;
        } else if (word == "right") {
            state.dpadRight = 1;
        } else if (word == "confirm") {
            state.confirm = 1;
        } else if (word == "back") {
            state.back = 1;
        } else if (word == "axis") {
            words >> state.moveY >> state.moveX;
        }
    }
    return state;
}

} // namespace MenusTest
