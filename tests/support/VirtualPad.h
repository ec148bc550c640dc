#pragma once

#include <cstdint>
#include <vector>

struct _SDL_Joystick;

// An SDL virtual game controller for tests of the pad layers: attached on construction (SDL's
// joystick system must be running, as the SDL input back-end starts it), detached on destruction
// or by detach(). Values set here are seen by SDL's next event pump. Rumble requests that reach the
// pad's motors are recorded in order. Main thread only.
class VirtualPad
{
public:
    struct Rumble
    {
        uint16_t low = 0;
        uint16_t high = 0;
    };

    VirtualPad();
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool isAttached() const { return joystick != nullptr; }
    void detach();
    // SDL game-controller axis numbers (0 left x … 5 right trigger), -32768..32767; triggers read
    // 0 at -32768 (they start there).
    void setAxis(int axis, int16_t value);
    // SDL game-controller button numbers (0 A, 1 B, …, 11-14 d-pad up, down, left, right).
    void setButton(int button, bool down);

    std::vector<Rumble> rumbles;

private:
    _SDL_Joystick* joystick = nullptr;
};
