#pragma once

#include <cstdint>

struct _SDL_Joystick;

namespace Platform {

// A game pad made in software: an SDL virtual game controller that the SDL input back-end finds
// and opens like a plugged-in pad, so a script can play a character through the same layers as a
// player's pad. Plugged in on construction (SDL's joystick system must be running, as the SDL
// input back-end starts it); pulled out on destruction. Values set here are seen from the back-end's
// next update. Main thread only.
class VirtualGamepad
{
public:
    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool isPluggedIn() const { return joystick != nullptr; }
    // Axis 0-3 of the back-end's pad numbering (left x, left y, right x, right y), -32768..32767
    // with y growing downwards; ignored outside.
    void setAxis(int axis, int16_t value);
    // Button 0-14 of the back-end's pad numbering (0 A, 1 B, ..., 11-14 d-pad up, down, left,
    // right); ignored outside.
    void setButton(int button, bool down);

private:
    _SDL_Joystick* joystick = nullptr;
};

} // namespace Platform
