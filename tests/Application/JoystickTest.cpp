/*
 * Checks the way from a pad's raw state to a player's input record. The first tests set axes and
 * buttons on a headless pad, call readPads and poll a Joystick, or read the stick straight from
 * PadInputManager to find the edge of its dead zone. The last two need no pad and call the shaping
 * functions with chosen numbers. Those two also change global tuning constants and put them back
 * at the end, since the other tests rely on the usual values.
 */
#include "Application/Joystick.h"

#include "Application/InputManager.h"
#include "Application/PadInputManager.h"

#include "Foundation/Constants.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using JoystickTest = InputFixture;

// Headless pad buttons (platform numbering).
constexpr int kA = 0;
constexpr int kB = 1;
constexpr int kBack = 6;
constexpr int kStart = 7;
constexpr int kDpadUp = 11;
constexpr int kDpadDown = 12;
constexpr int kDpadLeft = 13;
constexpr int kDpadRight = 14;

// One row of the table: the raw pad state, the part of the pad the joystick stands for, and the
// record expected from it as summary text.
struct PadCase
{
    const char* name;
    int32_t mode;
    // Stick values in SDL's sense (y down): left x, left y, right x, right y.
    float axes[4];
    std::vector<int> buttons;
    const char* expected;
};

// On a whole pad x is graded while y snaps to -1, 0 or 1: 0.7 counts and 0.55 does not. A d-pad
// direction replaces the stick's x, but left and right together cancel and the stick counts again.
// A half pad snaps both axes and jumps by direction, up giving ju and down jd, where a whole pad
// jumps with A. The right half still reports the d-pad's flags, but they neither move nor jump.
const PadCase kPadCases[] = {
    {"whole pad, stick 0.7 up", Joystick::WholePad, {0, -0.7f, 0, 0}, {}, "y=-1"},
    {"whole pad, stick 0.55 up", Joystick::WholePad, {0, -0.55f, 0, 0}, {}, ""},
    {"whole pad, stick 0.7 down", Joystick::WholePad, {0, 0.7f, 0, 0}, {}, "y=1"},
    {"whole pad, stick half right", Joystick::WholePad, {0.5f, 0, 0, 0}, {}, "x=0.5"},
    {"whole pad, stick fully left", Joystick::WholePad, {-1, 0, 0, 0}, {}, "x=-1"},
    {"whole pad, d-pad left and right",
     Joystick::WholePad,
     {0.5f, 0, 0, 0},
     {kDpadLeft, kDpadRight},
     "x=0.5 L R"},
    {"whole pad, d-pad left over the stick", Joystick::WholePad, {0.9f, 0, 0, 0}, {kDpadLeft}, "x=-1 L"},
    {"whole pad, d-pad right", Joystick::WholePad, {0, 0, 0, 0}, {kDpadRight}, "x=1 R"},
    {"whole pad, right stick right steers the trail", Joystick::WholePad, {0, 0, 0.6f, 0}, {}, "tx=0.5"},
    {"whole pad, right stick up steers the trail", Joystick::WholePad, {0, 0, 0, -0.6f}, {}, "ty=-0.5"},
    {"whole pad, A", Joystick::WholePad, {0, 0, 0, 0}, {kA}, "jd ju confirm"},
    {"whole pad, START", Joystick::WholePad, {0, 0, 0, 0}, {kStart}, "pause confirm"},
    {"whole pad, B and BACK", Joystick::WholePad, {0, 0, 0, 0}, {kB, kBack}, "back select"},
    {"whole pad, d-pad up jumps not", Joystick::WholePad, {0, 0, 0, 0}, {kDpadUp}, "U"},
    {"left half, d-pad up", Joystick::LeftHalf, {0, 0, 0, 0}, {kDpadUp}, "U ju"},
    {"left half, d-pad down", Joystick::LeftHalf, {0, 0, 0, 0}, {kDpadDown}, "D jd"},
    {"left half, stick half up", Joystick::LeftHalf, {0, -0.5f, 0, 0}, {}, "y=-1 ju"},
    {"left half, stick 0.4 down", Joystick::LeftHalf, {0, 0.4f, 0, 0}, {}, ""},
    {"left half, stick 0.8 right", Joystick::LeftHalf, {0.8f, 0, 0, 0}, {}, "x=1"},
    {"left half, right stick ignored", Joystick::LeftHalf, {0, 0, 1, 1}, {kA}, "confirm"},
    {"right half, right stick up", Joystick::RightHalf, {0, 0, 0, -1}, {}, "y=-1 ju"},
    {"right half, right stick down", Joystick::RightHalf, {0, 0, 0, 1}, {}, "y=1 jd"},
    {"right half, right stick right", Joystick::RightHalf, {0, 0, 1, 0}, {}, "x=1"},
    {"right half, left stick and d-pad ignored",
     Joystick::RightHalf,
     {-1, -1, 0, 0},
     {kDpadUp, kDpadLeft},
     "U L"},
};

TEST_F(JoystickTest, ShapesPadStatesIntoRecords)
{
    uint32_t pad = plugPad();
    for (const PadCase& c : kPadCases) {
        SCOPED_TRACE(c.name);
        for (int axis = 0; axis < 4; ++axis) {
            setAxis(pad, axis, c.axes[axis]);
        }
        // The same pad serves all rows, so buttons held by the row before must be let go first, or
        // they would show up in this row's record.
        for (int button = 0; button < Platform::kPadButtonCount; ++button) {
            pads.setPadButton(pad, button, false);
        }
        for (int button : c.buttons) {
            pads.setPadButton(pad, button, true);
        }
        readPads();
        // Made anew for each row, so nothing a joystick might keep from one poll to the next can
        // affect the result. The first argument is the pad's place, 0 for the only pad plugged in.
        Joystick joystick(0, c.mode);
        PlayerInputState state = joystick.poll();
        EXPECT_EQ(summary(state), c.expected);
        // A joystick does not know its slot; the number is filled in when InputManager gathers the
        // slot's record.
        EXPECT_EQ(state.player, PlayerInputState::kNoPlayer);
    }
}

TEST_F(JoystickTest, ADisconnectedPadReadsNeutral)
{
    uint32_t pad = plugPad();
    setAxis(pad, 0, 1.0f);
    pads.setPadButton(pad, kStart, true);
    readPads();
    EXPECT_EQ(summary(Joystick(0, Joystick::WholePad).poll()), "x=1 pause confirm");
    // No pad was ever plugged in at place 1, which reads the same as one that has been pulled out.
    EXPECT_EQ(summary(Joystick(1, Joystick::WholePad).poll()), "");
    pads.removePad(pad);
    // The removal is seen only after this read. The stick and START were still held when the pad
    // went, so the check below also shows that no old values linger.
    readPads();
    EXPECT_FALSE(PadInputManager::getInstance().isConnected(0));
    EXPECT_EQ(summary(Joystick(0, Joystick::WholePad).poll()), "");
}

TEST_F(JoystickTest, SticksWithinXInputsDeadZoneReadCentred)
{
    struct Case
    {
        int16_t x;
        int16_t y; // SDL's sense
        int32_t stick;
        bool centred;
    };
    // The dead zone is a circle: 5550 on both axes has a length of about 7848.9 and is centred,
    // while 5551 gives about 7850.3 and is not, though each axis alone is far below 7849. The
    // right stick's zone is larger, so 7850 is outside on the left stick and still inside on the
    // right one.
    const Case cases[] = {
        {7849, 0, PadInputManager::kLeftStick, true},     {7850, 0, PadInputManager::kLeftStick, false},
        {0, -7849, PadInputManager::kLeftStick, true},    {5550, 5550, PadInputManager::kLeftStick, true},
        {5551, 5551, PadInputManager::kLeftStick, false}, {8689, 0, PadInputManager::kRightStick, true},
        {8690, 0, PadInputManager::kRightStick, false},   {7850, 0, PadInputManager::kRightStick, true},
    };
    uint32_t pad = plugPad();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") stick " << c.stick);
        // The left stick uses axes 0 and 1, the right stick 2 and 3. All four are cleared first
        // because the pad keeps the values of the case before.
        int base = c.stick == PadInputManager::kLeftStick ? 0 : 2;
        pads.setPadAxis(pad, 0, 0);
        pads.setPadAxis(pad, 1, 0);
        pads.setPadAxis(pad, 2, 0);
        pads.setPadAxis(pad, 3, 0);
        pads.setPadAxis(pad, base, c.x);
        pads.setPadAxis(pad, base + 1, c.y);
        readPads();
        Vector2 stick = PadInputManager::getInstance().getStick(c.stick, 0);
        EXPECT_EQ(stick == Vector2(), c.centred);
    }

    // Up is negative; a corner is cut to length 1.
    pads.setPadAxis(pad, 0, 32767);
    // Set directly, as setAxis cannot produce this value. -32768 has no positive partner in
    // int16_t, so turning the sign in that type would fail; the check on y below makes sure the
    // corner still points up.
    pads.setPadAxis(pad, 1, -32768);
    readPads();
    Vector2 corner = PadInputManager::getInstance().getStick(PadInputManager::kLeftStick, 0);
    EXPECT_NEAR(corner.length(), 1.0f, 1e-5f);
    EXPECT_GT(corner.x, 0.0f);
    EXPECT_LT(corner.y, 0.0f);
}

TEST(JoystickShaping, AFullSpeedNotAboveTheDeadZoneStepsAtTheDeadZone)
{
    struct Case
    {
        float v;
        float deadZone;
        float fullSpeed;
        float expected;
    };
    // Between the two limits the result rises evenly: 0.5 with limits 0.2 and 0.8 gives (0.5 -
    // 0.2) / 0.6 = 0.5, and the sign is kept. With both limits at 0.5 there is no range to divide
    // by, so the value jumps from 0 at 0.49 to 1 at 0.5. A zero input stays zero even when both
    // limits are zero.
    const Case cases[] = {
        {0.5f, 0.2f, 0.8f, 0.5f},   {-0.5f, 0.2f, 0.8f, -0.5f}, {0.1f, 0.2f, 0.8f, 0.0f},
        {0.9f, 0.2f, 0.8f, 1.0f},   {0.49f, 0.5f, 0.5f, 0.0f},  {0.5f, 0.5f, 0.5f, 1.0f},
        {-0.7f, 0.5f, 0.3f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "v " << c.v << " dead zone " << c.deadZone << " full " << c.fullSpeed);
        EXPECT_FLOAT_EQ(Joystick::rescaleDeadZone(c.v, c.deadZone, c.fullSpeed), c.expected);
    }

    // The constant is global, so its value is kept here and restored below. The EXPECT checks in
    // between do not leave the test when they fail, so the restoring line is still reached.
    float dead = CONTROLS_Y_DEADZONE_SIZE;
    CONTROLS_Y_DEADZONE_SIZE = CONTROLS_Y_FULL_SPEED_BUFFER;
    EXPECT_EQ(Joystick::shapeMoveY(-0.9f, false), -1.0f);
    EXPECT_EQ(Joystick::shapeMoveY(0.7f, false), 0.0f);
    CONTROLS_Y_DEADZONE_SIZE = dead;
}

TEST(JoystickShaping, TheResponseCurveFollowsTheSmoothingConstant)
{
    // Kept so it can be put back, and so that the last check can compare with the first result.
    float factor = CONTROLS_SMOOTH_FACTOR;
    Joystick joystick(0, Joystick::WholePad);
    // Stick 0.35: 0.25 of the way from the dead zone to full speed.
    float curved = joystick.shapeMoveX(0.35f, false);
    // A straight line would give 0.25 here, so a value between 0 and 0.2 shows that the curve
    // softens small movements. The mirrored stick must give the same amount with the other sign.
    EXPECT_LT(curved, 0.2f);
    EXPECT_GT(curved, 0.0f);
    EXPECT_FLOAT_EQ(joystick.shapeMoveX(-0.35f, false), -curved);
    // Without smoothing the plain share of 0.25 comes out. The joystick was made before this
    // change, so the constant must be read on each call and not stored when the joystick is made.
    CONTROLS_SMOOTH_FACTOR = 0.0f;
    EXPECT_NEAR(joystick.shapeMoveX(0.35f, false), 0.25f, 1e-4f);
    CONTROLS_SMOOTH_FACTOR = factor;
    EXPECT_FLOAT_EQ(joystick.shapeMoveX(0.35f, false), curved);
}

} // namespace
