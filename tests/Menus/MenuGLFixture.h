#pragma once

#include "Menus/MenuHost.h"
#include "Menus/MenuMouse.h"

#include "Application/PlayerInputState.h"
#include "Application/State.h"

#include "Presentation/Scene.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Menu;

namespace MenusTest {

// The menu state's stand-in: it records the menus asked for ("show <name>", "back").
class RecordingMenuHost : public State, public MenuHost
{
public:
    void showMenu(const std::string& name) override { calls.push_back("show " + name); }
    void back() override { calls.push_back("back"); }
    std::vector<std::string> calls;
};

// Another state of the machine (the in-game state's place).
State& otherState();
RecordingMenuHost& menuHost();

// One layer over the window in menu units (x -aspect..aspect, y -1..1 downwards, the camera of the
// full-screen popups, whose vertical bounds the engine divides by the aspect), on top of the scene
// stack; the menu sounds recorded by kind, the pointer under the test's control, the timers counted
// down by the timer manager, and the state machine on the menu host.
class MenuGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The menu of a layout of tests/data/menus, loaded.
    std::unique_ptr<Menu> load(const std::string& layout);
    // Makes the state of that id (2 the menu host, 3 the other state) the current one.
    static void enterState(int32_t id);
    // The pointer at a point in menu units, the button held or not.
    void pointAt(float x, float y, bool down);
    GLTest::RgbImage draw();

    uint32_t layer = 0;
    Scene* scene = nullptr;
    std::vector<int32_t> sounds;
    MenuMouse mouse;
};

// A frame's menu input record from a compact form: "up", "down", "left", "right" (the d-pad),
// "confirm", "back", or "axis y x" with the two axes.
PlayerInputState menuInput(const std::string& form);

} // namespace MenusTest
