#pragma once

#include "Application/InputDevice.h"

#include "Foundation/BezierCurve.h"

#include <cstdint>

// One XInput pad, whole or one half of it for a person who steers both characters: the left half
// has the left stick and the d-pad, the right half the right stick. Shapes the sticks through dead
// zones and a response curve and drives the pad's motors. Main thread only.
class Joystick final : public InputDevice
{
public:
    enum Mode : int32_t {
        WholePad = 0,
        LeftHalf = 1,
        RightHalf = 2,
    };

    // Pad 0..3.
    Joystick(int32_t padIndex, int32_t mode);

    PlayerInputState poll() override;
    // Levels 0..1. A half takes the stronger of its own and the other half's last levels on the
    // same pad; the motors run only while the in-game vibration switch is on.
    void setVibration(float left, float right) override;

    int32_t getMode() const { return mode; }
    int32_t getPadIndex() const { return padIndex; }
    float getLastLeft() const { return lastLeft; }
    float getLastRight() const { return lastRight; }

    // 0 within the dead zone, else sign(v) × clamp((|v| − deadZone) / (fullSpeed − deadZone), 0,
    // 1). A full speed not above the dead zone is a configuration fault (logged once): the result
    // then steps from 0 to ±1 at the dead zone.
    static float rescaleDeadZone(float v, float deadZone, float fullSpeed);
    // Horizontal move: dead zone, then the response curve.
    float shapeMoveX(float v, bool half);
    // Vertical move, digital: -1, 0 or +1.
    static float shapeMoveY(float v, bool half);
    static float shapeTrailX(float v);
    static float shapeTrailY(float v);
    // Rebuilds the curve when CONTROLS_SMOOTH_FACTOR changed since it was built.
    void updateResponseCurve();

private:
    int32_t mode;
    int32_t padIndex;
    BezierCurve responseCurve;
    float smoothFactor;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
};
