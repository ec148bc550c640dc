#pragma once

#include "Application/PlayerInputState.h"

#include <cstdint>

// A source of one player's input: a keyboard layout or a pad (or half of one). Devices are shared
// between the slot lists that hold them (std::shared_ptr) and freed with the last list. Main
// thread only.
class InputDevice
{
public:
    enum Kind : int32_t {
        KeyboardKind = 0,
        JoystickKind = 1,
    };

    explicit InputDevice(int32_t kind) : kind(kind) {}
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    int32_t getKind() const { return kind; }
    // Reads the device now: a fresh record with player kNoPlayer.
    virtual PlayerInputState poll() = 0;
    // Drives the device's motors, levels 0..1; the base version does nothing.
    virtual void setVibration(float left, float right) { (void)left, (void)right; }

private:
    int32_t kind;
};
