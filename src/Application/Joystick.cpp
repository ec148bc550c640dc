/*
 * Turns one pad's sticks and buttons into a player record and sends motor levels the other way.
 * Each poll reads the state held by PadInputManager, shapes the sticks by dead zone, curve or
 * threshold, and then fills the record according to the mode. Two halves of one pad are separate
 * devices that find each other through InputManager, since they share the same motors.
 */
#include "Application/Joystick.h"

#include "Application/InputManager.h"
#include "Application/PadInputManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCurveSamples = 20;

float signOf(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

// Motor levels strictly between 0 and 1 are lifted into the range where the motors can be felt.
float motorLevel(float level)
{
    // Exact 0 must stay 0, or a resting motor would be lifted to VIBRATION_LERP_MIN and never
    // stop. A level of 0.5 lands midway between the two limits.
    if (level == 0.0f || level == 1.0f) {
        return level;
    }
    return VIBRATION_LERP_MIN + (VIBRATION_LERP_MAX - VIBRATION_LERP_MIN) * std::clamp(level, 0.0f, 1.0f);
}

} // namespace

// The remembered factor starts off different from the constant, so the first updateResponseCurve
// call does not return early and the curve gets built.
Joystick::Joystick(int32_t padIndex, int32_t mode)
    : InputDevice(JoystickKind), mode(mode), padIndex(padIndex), smoothFactor(CONTROLS_SMOOTH_FACTOR + 1.0f)
{
    updateResponseCurve();
}

float Joystick::rescaleDeadZone(float v, float deadZone, float fullSpeed)
{
    float a = std::fabs(v);
    if (a < deadZone) {
        return 0.0f;
    }
    // Guards the division below against a zero or negative span.
    if (fullSpeed <= deadZone) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::write("Joystick: a full-speed constant is not above its dead zone; the stick steps at the "
                       "dead zone");
        }
        return signOf(v);
    }
    // With a dead zone of 0.2 and full speed at 0.8, a stick at -0.5 gives -(0.3 / 0.6) = -0.5,
    // and anything beyond ±0.8 gives ±1.
    return signOf(v) * std::clamp((a - deadZone) / (fullSpeed - deadZone), 0.0f, 1.0f);
}

float Joystick::shapeMoveX(float v, bool half)
{
    float d = half ? rescaleDeadZone(v, CONTROLS_X_DEADZONE_SIZE_SINGLE_PLAYER,
                                     CONTROLS_X_FULL_SPEED_BUFFER_SINGLE_PLAYER)
                   : rescaleDeadZone(v, CONTROLS_X_DEADZONE_SIZE, CONTROLS_X_FULL_SPEED_BUFFER);
    updateResponseCurve();
    // The curve is defined for 0 to 1 only, so it shapes the magnitude and the sign is put back
    // afterwards, which keeps left and right symmetric.
    return signOf(d) * responseCurve.evaluate(std::fabs(d));
}

float Joystick::shapeMoveY(float v, bool half)
{
    float d = half ? rescaleDeadZone(v, CONTROLS_Y_DEADZONE_SIZE_SINGLE_PLAYER,
                                     CONTROLS_Y_FULL_SPEED_BUFFER_SINGLE_PLAYER)
                   : rescaleDeadZone(v, CONTROLS_Y_DEADZONE_SIZE, CONTROLS_Y_FULL_SPEED_BUFFER);
    float crossover =
        half ? CONTROLS_DIGITAL_CROSSOVER_POINT_Y_SINGLE_PLAYER : CONTROLS_DIGITAL_CROSSOVER_POINT_Y;
    // The crossover is compared with the rescaled value, not the raw stick. With a dead zone of
    // 0.2, full speed at 0.8 and a crossover of 0.5, a stick at -0.6 rescales to about -0.67 and
    // gives -1.
    return std::fabs(d) > crossover ? signOf(v) : 0.0f;
}

float Joystick::shapeTrailX(float v)
{
    return rescaleDeadZone(v, CONTROLS_TRAIL_X_DEADZONE_SIZE, CONTROLS_TRAIL_X_FULL_SPEED_BUFFER);
}

float Joystick::shapeTrailY(float v)
{
    return rescaleDeadZone(v, CONTROLS_TRAIL_Y_DEADZONE_SIZE, CONTROLS_TRAIL_Y_FULL_SPEED_BUFFER);
}

void Joystick::updateResponseCurve()
{
    if (CONTROLS_SMOOTH_FACTOR == smoothFactor) {
        return;
    }
    // The unclamped constant is remembered, because the comparison above would otherwise rebuild
    // the curve on each call for a factor outside 0 to 1.
    smoothFactor = CONTROLS_SMOOTH_FACTOR;
    // Factor 0 puts the inner control points on the end points, giving a straight line; factor 1
    // puts both at x = 0.5, giving the strongest S shape. The clamp keeps them from crossing.
    float s = 0.5f * std::clamp(smoothFactor, 0.0f, 1.0f);
    responseCurve.build(Vector2(0.0f, 0.0f), Vector2(s, 0.0f), Vector2(1.0f - s, 1.0f), Vector2(1.0f, 1.0f),
                        static_cast<float>(kCurveSamples));
}

PlayerInputState Joystick::poll()
{
    const PadInputManager& pads = PadInputManager::getInstance();
    bool half = mode == LeftHalf || mode == RightHalf;
    Vector2 left = pads.getStick(PadInputManager::kLeftStick, padIndex);
    Vector2 right = pads.getStick(PadInputManager::kRightStick, padIndex);
    bool dpadUp = pads.isButtonDown(Platform::XINPUT_GAMEPAD_DPAD_UP, padIndex);
    bool dpadDown = pads.isButtonDown(Platform::XINPUT_GAMEPAD_DPAD_DOWN, padIndex);
    bool dpadLeft = pads.isButtonDown(Platform::XINPUT_GAMEPAD_DPAD_LEFT, padIndex);
    bool dpadRight = pads.isButtonDown(Platform::XINPUT_GAMEPAD_DPAD_RIGHT, padIndex);

    float lx = shapeMoveX(left.x, half);
    float ly = shapeMoveY(left.y, half);
    // The d-pad overrides the stick with full speed; with both directions held the stick's value
    // stands.
    if (dpadLeft && !dpadRight) {
        lx = -1.0f;
    } else if (dpadRight && !dpadLeft) {
        lx = 1.0f;
    }
    float rx = shapeMoveX(right.x, half);
    float ry = shapeMoveY(right.y, half);

    PlayerInputState state;
    if (mode == RightHalf) {
        state.moveX = rx;
        state.moveY = ry;
        // Negative y is up. This half has no jump button of its own, so the stick's digital step
        // triggers the jump.
        state.jumpUp = ry < 0.0f ? 1 : 0;
        state.jumpDown = ry > 0.0f ? 1 : 0;
    } else {
        state.moveX = lx;
        state.moveY = ly;
    }
    if (mode == LeftHalf) {
        // The d-pad's up and down trigger jumps here without changing moveY.
        state.jumpUp = ly < 0.0f || dpadUp ? 1 : 0;
        state.jumpDown = ly > 0.0f || dpadDown ? 1 : 0;
    } else if (mode != RightHalf) {
        state.trailX = shapeTrailX(right.x);
        state.trailY = shapeTrailY(right.y);
        bool a = pads.isButtonDown(Platform::XINPUT_GAMEPAD_A, padIndex);
        // One button raises both jump flags, leaving the direction open in the record.
        state.jumpUp = a ? 1 : 0;
        state.jumpDown = a ? 1 : 0;
    }
    state.dpadUp = dpadUp ? 1 : 0;
    state.dpadDown = dpadDown ? 1 : 0;
    state.dpadLeft = dpadLeft ? 1 : 0;
    state.dpadRight = dpadRight ? 1 : 0;
    bool start = pads.isButtonDown(Platform::XINPUT_GAMEPAD_START, padIndex);
    state.pause = start ? 1 : 0;
    state.confirm = start || pads.isButtonDown(Platform::XINPUT_GAMEPAD_A, padIndex) ? 1 : 0;
    state.back = pads.isButtonDown(Platform::XINPUT_GAMEPAD_B, padIndex) ? 1 : 0;
    state.select = pads.isButtonDown(Platform::XINPUT_GAMEPAD_BACK, padIndex) ? 1 : 0;
    return state;
}

void Joystick::setVibration(float left, float right)
{
    // The levels are stored as received, before merging and lifting, so that the other half
    // compares plain levels.
    lastLeft = left;
    lastRight = right;
    if (mode == LeftHalf || mode == RightHalf) {
        const Joystick* other =
            InputManager::getInstance().findJoystickByMode(mode == LeftHalf ? RightHalf : LeftHalf, padIndex);
        if (other != nullptr) {
            // Both halves write to the same motors, so without the maximum the later call would
            // replace the earlier one. Own level 0.3 against the other half's 0.8 sends 0.8.
            left = std::max(left, other->getLastLeft());
            right = std::max(right, other->getLastRight());
        }
    }
    left = motorLevel(left);
    right = motorLevel(right);
    if (InputManager::getInstance().isRumbleEnabled()) {
        PadInputManager::getInstance().setVibration(left, right, padIndex);
    }
}
