#pragma once

#include "Application/InputDevice.h"

#include <cstdint>

// Game key codes (the framework's character map): letters are stored as their lower-case ASCII
// codes and read the same key in either case.
constexpr uint8_t kKeyBackspace = 0x08;
constexpr uint8_t kKeyReturn = 0x0D;
constexpr uint8_t kKeyEscape = 0x1B;
constexpr uint8_t kKeyRight = 0x1C;
constexpr uint8_t kKeyLeft = 0x1D;
constexpr uint8_t kKeyUp = 0x1E;
constexpr uint8_t kKeyDown = 0x1F;
constexpr uint8_t kKeySpace = 0x20;

// One keyboard layout of nine keys (of keyboard device 0) plus the mouse for trail steering.
// Layouts 0 to 3; any other number acts as layout 1. With DEBUGGING_KEYBOARD_USE_CABINET_MAPPING
// set at construction the cabinet's key sets apply. Main thread only.
class Keyboard final : public InputDevice
{
public:
    struct Keys
    {
        uint8_t left = 0;
        uint8_t right = 0;
        uint8_t up = 0;
        uint8_t down = 0;
        uint8_t jump = 0;
        uint8_t pause = 0;
        uint8_t confirm = 0;
        uint8_t back = 0;
        uint8_t select = 0;
    };

    explicit Keyboard(int32_t layout);

    PlayerInputState poll() override;

    int32_t getLayout() const { return layout; }
    const Keys& getKeys() const { return keys; }

private:
    int32_t layout;
    Keys keys;
};
