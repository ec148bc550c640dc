/*
 * Checks how pad state travels from a virtual SDL pad through an input back-end to XInputGetState,
 * and how motor speeds travel the other way through XInputSetState. Input tests change the pad,
 * call update() on the back-end and only then read, since the read is expected to show the state
 * as of that update. The XInput layer uses one back-end at a time: the fixture sets and clears it
 * around its tests, and the plain tests at the end set it themselves.
 */
#include "xinput/XInput.h"

#include "input/HeadlessInputBackEnd.h"
#include "input/InputBackEnd.h"
#include "support/VirtualPad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Platform;

namespace {

// SDL's input back-end under the offscreen driver, read by the XInput layer; virtual pads plug in.
class XInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The final 0 keeps a driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        backEnd = createSdlInputBackEnd(error);
        ASSERT_NE(backEnd, nullptr) << error;
        setXInputBackEnd(backEnd.get());
    }
    // The layer is given a raw pointer, so it is cleared before the fixture's unique_ptr destroys
    // the back-end.
    void TearDown() override { setXInputBackEnd(nullptr); }

    // Returns the state even when the pad is expected to be missing, so callers can check what a
    // failed read leaves in it. It uses EXPECT because GoogleTest's fatal assertions cannot be
    // used in a function that returns a value.
    XINPUT_STATE read(uint32_t pad, uint32_t expected = ERROR_SUCCESS)
    {
        XINPUT_STATE state;
        EXPECT_EQ(XInputGetState(pad, &state), expected) << "pad " << pad;
        return state;
    }

    std::unique_ptr<InputBackEnd> backEnd;
};

bool isZeroed(const XINPUT_STATE& s)
{
    const XINPUT_GAMEPAD& g = s.Gamepad;
    return s.dwPacketNumber == 0 && g.wButtons == 0 && g.bLeftTrigger == 0 && g.bRightTrigger == 0 &&
           g.sThumbLX == 0 && g.sThumbLY == 0 && g.sThumbRX == 0 && g.sThumbRY == 0;
}

struct ButtonCase
{
    int sdlButton;
    uint16_t mask;
};
constexpr ButtonCase kButtonCases[] = {
    {0, XINPUT_GAMEPAD_A},
    {1, XINPUT_GAMEPAD_B},
    {2, XINPUT_GAMEPAD_X},
    {3, XINPUT_GAMEPAD_Y},
    {4, XINPUT_GAMEPAD_BACK},
    {5, 0}, // guide: XInput reports none
    {6, XINPUT_GAMEPAD_START},
    {7, XINPUT_GAMEPAD_LEFT_THUMB},
    {8, XINPUT_GAMEPAD_RIGHT_THUMB},
    {9, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {10, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {11, XINPUT_GAMEPAD_DPAD_UP},
    {12, XINPUT_GAMEPAD_DPAD_DOWN},
    {13, XINPUT_GAMEPAD_DPAD_LEFT},
    {14, XINPUT_GAMEPAD_DPAD_RIGHT},
};

TEST_F(XInputTest, ButtonsLandOnTheirMasks)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.isAttached());
    for (const ButtonCase& c : kButtonCases) {
        SCOPED_TRACE(testing::Message() << "SDL button " << c.sdlButton);
        pad.setButton(c.sdlButton, true);
        backEnd->update();
        // Compares the whole mask, not one bit, so a button still held from the previous case
        // would fail here too.
        EXPECT_EQ(read(0).Gamepad.wButtons, c.mask);
        pad.setButton(c.sdlButton, false);
    }
}

struct AxisCase
{
    int sdlAxis;
    int16_t value;
    // A pointer to member lets each row name the thumb field it is checked against.
    int16_t XINPUT_GAMEPAD::*thumb;
    int16_t expected;
};
// Y changes sign on the way: 12000 becomes -12000. Negating -32768 gives 32768, which does not fit
// in an int16_t, so 32767 is expected instead.
const AxisCase kAxisCases[] = {
    {0, 12000, &XINPUT_GAMEPAD::sThumbLX, 12000},  {0, -32768, &XINPUT_GAMEPAD::sThumbLX, -32768},
    {1, 12000, &XINPUT_GAMEPAD::sThumbLY, -12000}, // SDL's down is XInput's negative
    {1, -32768, &XINPUT_GAMEPAD::sThumbLY, 32767}, // full up has no exact twin
    {1, 32767, &XINPUT_GAMEPAD::sThumbLY, -32767}, {2, -5000, &XINPUT_GAMEPAD::sThumbRX, -5000},
    {3, -20000, &XINPUT_GAMEPAD::sThumbRY, 20000},
};

TEST_F(XInputTest, ThumbsKeepXAndTurnYUpwards)
{
    VirtualPad pad;
    for (const AxisCase& c : kAxisCases) {
        SCOPED_TRACE(testing::Message() << "SDL axis " << c.sdlAxis << " at " << c.value);
        pad.setAxis(c.sdlAxis, c.value);
        backEnd->update();
        XINPUT_STATE state = read(0);
        EXPECT_EQ(state.Gamepad.*c.thumb, c.expected);
        // Centres the axis again so that the next row starts from rest.
        pad.setAxis(c.sdlAxis, 0);
    }
}

TEST_F(XInputTest, TriggersReadAsBytes)
{
    VirtualPad pad;
    backEnd->update();
    XINPUT_STATE released = read(0);
    EXPECT_EQ(released.Gamepad.bLeftTrigger, 0);
    EXPECT_EQ(released.Gamepad.bRightTrigger, 0);
    pad.setAxis(4, 32767);
    // Zero is the middle of SDL's signed axis range, not the released position. Half of 255 is
    // 127.5, so the check below allows 126 to 128.
    pad.setAxis(5, 0);
    backEnd->update();
    XINPUT_STATE pulled = read(0);
    EXPECT_EQ(pulled.Gamepad.bLeftTrigger, 255);
    EXPECT_NEAR(pulled.Gamepad.bRightTrigger, 127, 1);
}

TEST_F(XInputTest, ThePacketNumberMovesOnlyWhenTheStateChanges)
{
    VirtualPad pad;
    backEnd->update();
    uint32_t first = read(0).dwPacketNumber;
    backEnd->update();
    // An update without any change on the pad must not advance the number.
    EXPECT_EQ(read(0).dwPacketNumber, first);
    pad.setButton(0, true);
    backEnd->update();
    EXPECT_NE(read(0).dwPacketNumber, first);
}

TEST_F(XInputTest, PadsKeepTheirNumbersAcrossHotPlug)
{
    XINPUT_STATE none = read(0, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(isZeroed(none));

    // Held by pointer so that this pad can be unplugged in the middle of the test, while the
    // second stays attached.
    auto first = std::make_unique<VirtualPad>();
    VirtualPad second;
    second.setButton(1, true);
    first->setAxis(0, 30000);
    backEnd->update();
    EXPECT_EQ(read(0).Gamepad.sThumbLX, 30000);
    EXPECT_EQ(read(1).Gamepad.wButtons, XINPUT_GAMEPAD_B);
    read(2, ERROR_DEVICE_NOT_CONNECTED);

    first.reset();
    backEnd->update();
    // Unplugging the first pad empties slot 0, and the second pad stays at 1 instead of moving
    // down.
    EXPECT_TRUE(isZeroed(read(0, ERROR_DEVICE_NOT_CONNECTED)));
    EXPECT_EQ(read(1).Gamepad.wButtons, XINPUT_GAMEPAD_B);

    // A newly attached pad takes the lowest free number, here 0, again without disturbing pad 1.
    VirtualPad third;
    third.setButton(0, true);
    backEnd->update();
    EXPECT_EQ(read(0).Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(read(1).Gamepad.wButtons, XINPUT_GAMEPAD_B);
}

TEST_F(XInputTest, MotorSpeedsReachThePadAndStop)
{
    VirtualPad pad;
    backEnd->update();
    read(0);
    XINPUT_VIBRATION on{1000, 65535};
    EXPECT_EQ(XInputSetState(0, &on), ERROR_SUCCESS);
    ASSERT_FALSE(pad.rumbles.empty());
    // The first motor speed arrives as the low rumble and the second as the high one, both
    // unscaled.
    EXPECT_EQ(pad.rumbles.back().low, 1000);
    EXPECT_EQ(pad.rumbles.back().high, 65535);

    // Renewing the same speeds each frame keeps them running.
    backEnd->update();
    read(0);
    EXPECT_EQ(pad.rumbles.back().low, 1000);

    XINPUT_VIBRATION off{0, 0};
    EXPECT_EQ(XInputSetState(0, &off), ERROR_SUCCESS);
    EXPECT_EQ(pad.rumbles.back().low, 0);
    EXPECT_EQ(pad.rumbles.back().high, 0);

    // A call for a pad that is not connected must not reach the one that is, so the number of
    // recorded rumbles stays the same.
    size_t count = pad.rumbles.size();
    EXPECT_EQ(XInputSetState(1, &on), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(pad.rumbles.size(), count);
}

TEST(XInput, RefusesBadArgumentsAndReadsNothingWithoutABackEnd)
{
    setXInputBackEnd(nullptr);
    XINPUT_STATE state;
    XINPUT_VIBRATION vibration;
    // Valid pad numbers run from 0 to 3. Bad arguments are reported as such even with no back-end
    // set, ahead of the not-connected answer.
    EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(4, &vibration), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputSetState(0, &vibration), ERROR_DEVICE_NOT_CONNECTED);
}

TEST(XInput, AHeadlessBackEndHasNoMotors)
{
    HeadlessInputBackEnd headless;
    headless.addPad();
    headless.update();
    setXInputBackEnd(&headless);
    XINPUT_VIBRATION vibration{100, 100};
    // The speeds are kept (XInput accepts them); the back-end simply has nothing to run.
    EXPECT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);
    XINPUT_STATE state;
    EXPECT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    // Clears the pointer while the local back-end still exists, so the layer is not left pointing
    // at a destroyed object.
    setXInputBackEnd(nullptr);
}

} // namespace
