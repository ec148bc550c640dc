#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// Key numbers, the same for every back-end:
//   0-25 A-Z; 26-35 the digits 1-9 then 0; 36 Escape; 37-48 F1-F12; 49 Return, 50 Backspace,
//   51 Tab, 52 Space; 53-62 minus, equals, left bracket, right bracket, backslash, semicolon,
//   apostrophe, comma, full stop, slash; 63-66 arrow left, right, up, down; 67-72 Home, End,
//   Page Up, Page Down, Insert, Delete; 73-81 keypad 1-9; 82-88 keypad 0, divide, multiply,
//   subtract, add, Enter, decimal point.
constexpr int kKeyCount = 89;

// Pad axes: left stick x and y, right stick x and y, each -32768..32767 with y growing downwards.
constexpr int kPadAxisCount = 4;
// Pad buttons: 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 back, 7 start,
// 8 left stick, 9 right stick, 10 guide, 11-14 d-pad up, down, left, right, 15 left or right
// trigger pulled past half way.
constexpr int kPadButtonCount = 16;

// Mouse buttons: 0 left, 1 middle, 2 right.
constexpr int kMouseButtonCount = 3;

// The mouse as one update saw it.
struct MouseSample
{
    // Cursor position in the window's drawable pixels; meaningful only when inWindow.
    int x = 0;
    int y = 0;
    // The cursor is over the program's window.
    bool inWindow = false;
    // Motion counts and wheel notches since the update before.
    int motionX = 0;
    int motionY = 0;
    int wheel = 0;
    bool buttons[kMouseButtonCount] = {};
};

// Pad triggers: left, right, each 0..32767 (released to pulled fully).
constexpr int kPadTriggerCount = 2;

// One pad as one update saw it.
struct PadSample
{
    int16_t axes[kPadAxisCount] = {};
    bool buttons[kPadButtonCount] = {};
    int16_t triggers[kPadTriggerCount] = {};
};

// Where keyboard, mouse and pad states come from. update() takes the state of one loop turn; every
// query between two updates answers from that state. Pads come and go between updates; each pad
// keeps its id while connected, and ids are never reused. Main thread only.
class InputBackEnd
{
public:
    virtual ~InputBackEnd() = default;

    virtual void update() = 0;
    // False for key numbers outside 0..kKeyCount-1.
    virtual bool isKeyDown(int key) const = 0;
    virtual MouseSample getMouse() const = 0;
    // The pads connected at the last update, in the order they arrived.
    virtual int getPadCount() const = 0;
    // Id of the index-th connected pad; 0 for an index out of range (0 is never an id).
    virtual uint32_t getPadId(int index) const = 0;
    // The state of a connected pad; false (and a neutral sample) when no pad has that id.
    virtual bool getPad(uint32_t id, PadSample& sample) const = 0;
    // Runs the pad's low- and high-frequency motors at the given speeds (0..65535) for durationMs
    // milliseconds, replacing what ran before; zero speeds stop them. False when no pad has that
    // id or it cannot rumble (the base version: the back-end has no motors).
    virtual bool setPadRumble(uint32_t id, uint16_t low, uint16_t high, uint32_t durationMs);
};

// The back-end over SDL2's keyboard state, mouse and game controllers (hot-plug included). Starts
// SDL's game-controller system (its event system too) and stops it when destroyed. Null when SDL
// cannot start it; error then holds SDL's reason.
std::unique_ptr<InputBackEnd> createSdlInputBackEnd(std::string& error);

} // namespace Platform
