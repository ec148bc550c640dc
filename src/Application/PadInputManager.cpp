/*
 * Reads the four pads through XInput once per update and answers the queries from those stored
 * states, so that all callers in a frame see the same input. Queries go through findPad, and a pad
 * number out of range reads as an untouched pad. Only setVibration talks to the device outside
 * update.
 */
#include "Application/PadInputManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Returned by reference for pad numbers out of range, so it must live as long as the program.
const Platform::XINPUT_STATE kNoState;

uint16_t motorSpeed(float level)
{
    // The clamp keeps the product within 16 bits; a level of 0.5 gives 32767.5, cut to 32767.
    return static_cast<uint16_t>(std::clamp(level, 0.0f, 1.0f) * 65535.0f);
}

} // namespace

void PadInputManager::init()
{
    for (Pad& pad : pads) {
        pad = Pad();
    }
}

void PadInputManager::update()
{
    for (int32_t i = 0; i < kPadCount; ++i) {
        Pad& pad = pads[i];
        // Saved first, because the read below writes into current.
        pad.previous = pad.current;
        pad.connected =
            Platform::XInputGetState(static_cast<uint32_t>(i), &pad.current) == Platform::ERROR_SUCCESS;
    }
}

const PadInputManager::Pad* PadInputManager::findPad(int32_t pad) const
{
    return pad >= 0 && pad < kPadCount ? &pads[pad] : nullptr;
}

bool PadInputManager::isConnected(int32_t pad) const
{
    const Pad* p = findPad(pad);
    return p != nullptr && p->connected;
}

bool PadInputManager::isButtonDown(uint16_t mask, int32_t pad) const
{
    return (getState(pad).Gamepad.wButtons & mask) != 0;
}

Vector2 PadInputManager::getStick(int32_t which, int32_t pad) const
{
    const Platform::XINPUT_GAMEPAD& g = getState(pad).Gamepad;
    Vector2 stick;
    float deadZone = 0.0f;
    if (which == kLeftStick) {
        stick = Vector2(g.sThumbLX, -static_cast<float>(g.sThumbLY));
        deadZone = Platform::XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE;
    } else if (which == kRightStick) {
        stick = Vector2(g.sThumbRX, -static_cast<float>(g.sThumbRY));
        deadZone = Platform::XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE;
    } else {
        return Vector2();
    }
    // Measured on the whole deflection in raw units, not per axis: (6000, 6000) has length 8485
    // and passes the left stick's 7849.
    if (stick.length() <= deadZone) {
        return Vector2();
    }
    stick = stick * (1.0f / 32767.0f);
    // Corners reach beyond the unit circle: (30000, 30000) scales to about (0.92, 0.92), length
    // 1.29, and becomes (0.71, 0.71).
    if (stick.length() > 1.0f) {
        stick.normalize();
    }
    return stick;
}

void PadInputManager::setVibration(float left, float right, int32_t pad)
{
    if (findPad(pad) == nullptr) {
        return;
    }
    Platform::XINPUT_VIBRATION vibration{motorSpeed(left), motorSpeed(right)};
    Platform::XInputSetState(static_cast<uint32_t>(pad), &vibration);
}

const Platform::XINPUT_STATE& PadInputManager::getState(int32_t pad) const
{
    const Pad* p = findPad(pad);
    return p != nullptr ? p->current : kNoState;
}

const Platform::XINPUT_STATE& PadInputManager::getPreviousState(int32_t pad) const
{
    const Pad* p = findPad(pad);
    return p != nullptr ? p->previous : kNoState;
}
