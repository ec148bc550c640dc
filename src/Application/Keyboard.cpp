/*
 * Reads a fixed set of nine keys, chosen at construction, and the mouse motion from the
 * application into a player record. Keys give full -1 or 1 moves, while the mouse feeds the trail.
 * Each instance reads the same keyboard and mouse, so layouts differ only in their keys.
 */
#include "Application/Keyboard.h"

#include "Application/PimLoxApp.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"

namespace {

// left, right, up, down, jump, pause, confirm, back, select; by layout 0..3.
constexpr Keyboard::Keys kDefaultKeys[4] = {
    {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyUp, kKeyReturn, kKeyReturn, kKeyBackspace, 'v'},
    {'a', 'd', 'w', 's', 'w', kKeyEscape, kKeySpace, kKeyEscape, 'c'},
    {'b', 'm', 'h', 'n', 'h', kKeyEscape, kKeySpace, kKeyEscape, 'v'},
    {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeySpace, kKeyReturn, kKeyReturn, kKeyBackspace, 'v'},
};

constexpr Keyboard::Keys kCabinetKeys[4] = {
    {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, 'x', kKeyEscape, kKeySpace, kKeyEscape, 'v'},
    {'d', 'g', 'r', 'f', 'u', kKeyReturn, 'o', kKeyBackspace, 'c'},
    {'b', 'm', 'h', 'n', 'h', kKeySpace, kKeySpace, 'b', 'v'},
    {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, 'x', kKeyEscape, kKeySpace, kKeyEscape, 'v'},
};

} // namespace

Keyboard::Keyboard(int32_t layout) : InputDevice(KeyboardKind), layout(layout)
{
    // Only the table index falls back to 1; getLayout still returns the number passed in.
    int32_t table = layout == 0 || layout == 2 || layout == 3 ? layout : 1;
    // The set is copied here, so changing the switch later affects only keyboards made afterwards.
    keys = DEBUGGING_KEYBOARD_USE_CABINET_MAPPING ? kCabinetKeys[table] : kDefaultKeys[table];
}

PlayerInputState Keyboard::poll()
{
    PlayerInputState state;
    // Keyboard device 0 of the application and the mouse motion it recorded this tick; without an
    // application no key is held and the mouse rests.
    const auto* input = PimLoxApp::of(getApplication());
    if (input == nullptr) {
        return state;
    }
    if (input->isKeyDown(keys.left, 0)) {
        state.moveX = -1.0f;
    }
    // Right is tested after left and wins when both are held; down wins over up in the same way.
    if (input->isKeyDown(keys.right, 0)) {
        state.moveX = 1.0f;
    }
    bool jump = input->isKeyDown(keys.jump, 0);
    if (input->isKeyDown(keys.up, 0)) {
        state.moveY = -1.0f;
        // The up and down keys also count as jump, so a layout works without a separate jump key.
        jump = true;
    }
    if (input->isKeyDown(keys.down, 0)) {
        state.moveY = 1.0f;
        jump = true;
    }
    state.jumpDown = jump ? 1 : 0;
    state.jumpUp = jump ? 1 : 0;
    state.pause = input->isKeyDown(keys.pause, 0) ? 1 : 0;
    state.confirm = input->isKeyDown(keys.confirm, 0) ? 1 : 0;
    state.back = input->isKeyDown(keys.back, 0) ? 1 : 0;
    state.select = input->isKeyDown(keys.select, 0) ? 1 : 0;
    if (!isDebugSwitchOn(DEBUGGING_STREAMING_BUILD)) {
        int32_t x = 0;
        int32_t y = 0;
        input->getGameMouseMotion(x, y);
        // The motion is scaled but not clamped here, so a fast mouse movement can go beyond the ±1
        // that a stick is limited to. In a streaming build the trail values keep their defaults.
        state.trailX = static_cast<float>(x) * TRAIL_MOVEMENT_SENSITIVITY;
        state.trailY = static_cast<float>(y) * TRAIL_MOVEMENT_SENSITIVITY;
    }
    return state;
}
