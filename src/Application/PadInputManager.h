#pragma once

#include "Foundation/Singleton.h"
#include "Foundation/Vector2.h"

#include "xinput/XInput.h"

#include <cstdint>

// The four XInput pads as read once per frame: each pad's current and previous state and whether
// it answered. Main thread only.
class PadInputManager : public Singleton<PadInputManager>
{
public:
    static constexpr int32_t kPadCount = 4;
    // Stick numbers of getStick.
    static constexpr int32_t kLeftStick = 64;
    static constexpr int32_t kRightStick = 128;

    PadInputManager() = default;

    // Once during set-up: every pad reads as not connected until the first update.
    void init() override;
    // Once per frame before the input managers update: the current states become the previous
    // ones and every pad is read again.
    virtual void update();

    // False for a pad outside 0..3.
    bool isConnected(int32_t pad) const;
    // Whether any button of mask (XInput's button bits) is held.
    bool isButtonDown(uint16_t mask, int32_t pad) const;
    // The stick's deflection, at most length 1, with y negative upwards; (0, 0) within XInput's
    // thumb dead zone, for another stick number or pad.
    Vector2 getStick(int32_t which, int32_t pad) const;
    // Runs the pad's motors at levels 0..1 (truncated to 16 bits).
    void setVibration(float left, float right, int32_t pad);

    // The zeroed state for a pad outside 0..3.
    const Platform::XINPUT_STATE& getState(int32_t pad) const;
    const Platform::XINPUT_STATE& getPreviousState(int32_t pad) const;

private:
    struct Pad
    {
        Platform::XINPUT_STATE current;
        Platform::XINPUT_STATE previous;
        bool connected = false;
    };

    const Pad* findPad(int32_t pad) const;

    Pad pads[kPadCount];
};
