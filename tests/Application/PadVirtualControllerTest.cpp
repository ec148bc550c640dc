/*
 * Drives virtual SDL controllers through the SDL back-end, the XInput layer and the pad managers,
 * and checks both directions: buttons and sticks arriving in a joystick's record, and vibration
 * levels arriving at the motors. A pad's state becomes visible after a call of frame, which must
 * follow plugging, pressing or unplugging. Vibration needs no further frame: the tests read the
 * motor values straight after setVibration.
 */
#include "Application/GamepadManager.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/PadInputManager.h"

#include "Foundation/Constants.h"

#include "InputTestSupport.h"

#include "input/InputBackEnd.h"
#include "support/VirtualPad.h"
#include "xinput/XInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The pads as the program reads them: SDL's game controllers (virtual ones here) through the
// input back-end and the XInput layer.
class PadVirtualControllerTest : public InputFixture
{
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // The last argument 0 keeps a video driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        sdl = Platform::createSdlInputBackEnd(error);
        ASSERT_NE(sdl, nullptr) << error;
        Platform::setXInputBackEnd(sdl.get());
    }
    void TearDown() override
    {
        // The layer was given a raw pointer to the back-end, so it is cleared while sdl still owns
        // the object.
        Platform::setXInputBackEnd(nullptr);
        InputFixture::TearDown();
    }
    void frame()
    {
        // The back-end takes in SDL's changes first; in the other order the manager would read the
        // pads one frame late.
        sdl->update();
        PadInputManager::getInstance().update();
    }

    std::unique_ptr<Platform::InputBackEnd> sdl;
};

TEST_F(PadVirtualControllerTest, APadPluggedInAndPulledOutReadsConnectedThenNeutral)
{
    Joystick joystick(0, Joystick::WholePad);
    frame();
    EXPECT_FALSE(GamepadManager::getInstance().isPadConnected(0));
    EXPECT_EQ(summary(joystick.poll()), "");

    auto pad = std::make_unique<VirtualPad>();
    ASSERT_TRUE(pad->isAttached());
    pad->setButton(0, true); // A
    pad->setAxis(1, -32768); // left stick fully up
    frame();
    EXPECT_TRUE(GamepadManager::getInstance().isPadConnected(0));
    EXPECT_EQ(summary(joystick.poll()), "y=-1 jd ju confirm");
    EXPECT_EQ(PadInputManager::getInstance().getState(0).Gamepad.wButtons, Platform::XINPUT_GAMEPAD_A);
    EXPECT_EQ(PadInputManager::getInstance().getPreviousState(0).Gamepad.wButtons, 0);

    pad.reset();
    frame();
    EXPECT_FALSE(GamepadManager::getInstance().isPadConnected(0));
    EXPECT_EQ(summary(joystick.poll()), "");
    // A vibration sent to a pad that went is dropped quietly.
    joystick.setVibration(1.0f, 1.0f);
}

TEST_F(PadVirtualControllerTest, LevelsReachTheMotorsLiftedIntoTheirFeltRange)
{
    VirtualPad pad;
    frame();
    struct Case
    {
        float left;
        float right;
        uint16_t low;
        uint16_t high;
    };
    // Exactly 0 and 1 go through as they are. Other levels are limited to 0 to 1 and become 0.35 +
    // 0.45 * level: 0.5 gives 0.575, or 37682 of 65535, while 1.5 ends at 0.8 and -1 at 0.35, not
    // at full or off.
    const Case cases[] = {
        {0.5f, 1.0f, static_cast<uint16_t>(0.575f * 65535.0f), 65535},
        {0.0f, 0.25f, 0, static_cast<uint16_t>((0.35f + 0.45f * 0.25f) * 65535.0f)},
        {1.0f, 0.0f, 65535, 0},
        {1.5f, -1.0f, static_cast<uint16_t>(0.8f * 65535.0f), static_cast<uint16_t>(0.35f * 65535.0f)},
    };
    Joystick joystick(0, Joystick::WholePad);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "levels " << c.left << ", " << c.right);
        joystick.setVibration(c.left, c.right);
        ASSERT_FALSE(pad.rumbles.empty());
        EXPECT_NEAR(pad.rumbles.back().low, c.low, 1);
        EXPECT_NEAR(pad.rumbles.back().high, c.high, 1);
    }
    EXPECT_EQ(static_cast<uint16_t>(0.575f * 65535.0f), 37682);

    // With the in-game switch off nothing is sent at all.
    joystick.setVibration(0.0f, 0.0f);
    // Counted after the stop, so one more entry of whatever strength would show.
    size_t count = pad.rumbles.size();
    InputManager::getInstance().setRumbleEnabled(false);
    joystick.setVibration(0.5f, 1.0f);
    frame();
    EXPECT_EQ(pad.rumbles.size(), count);
}

TEST_F(PadVirtualControllerTest, HalvesOfOnePadShareItsMotors)
{
    VirtualPad first;
    VirtualPad second;
    frame();
    InputManager& input = InputManager::getInstance();
    auto left = std::make_shared<Joystick>(0, Joystick::LeftHalf);
    auto right = std::make_shared<Joystick>(0, Joystick::RightHalf);
    auto otherPadsRight = std::make_shared<Joystick>(1, Joystick::RightHalf);
    input.addDevice(0, left);
    input.addDevice(1, otherPadsRight);
    input.addDevice(1, right);

    // Pad 1 goes first and at full level: were halves matched without regard to the pad, its 1.0
    // would appear in pad 0's high motor below.
    otherPadsRight->setVibration(1.0f, 1.0f);
    left->setVibration(0.2f, 0.0f);
    // The other half of pad 0 has asked for nothing yet; pad 1's half does not count.
    EXPECT_NEAR(first.rumbles.back().low, (0.35f + 0.45f * 0.2f) * 65535.0f, 1.0f);
    EXPECT_EQ(first.rumbles.back().high, 0);
    right->setVibration(0.0f, 0.3f);
    // This call asked for 0 on the low motor, yet the left half's 0.2 still stands, at 0.35 + 0.09
    // = 0.44 of full.
    EXPECT_NEAR(first.rumbles.back().low, (0.35f + 0.45f * 0.2f) * 65535.0f, 1.0f);
    EXPECT_NEAR(first.rumbles.back().high, (0.35f + 0.45f * 0.3f) * 65535.0f, 1.0f);
    EXPECT_EQ(second.rumbles.back().low, 65535);
}

} // namespace
