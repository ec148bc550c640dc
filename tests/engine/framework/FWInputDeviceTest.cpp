/*
 * Checks the path an input takes from a headless back end through a device to the channels that
 * read it, and the registry that holds the devices. A test injects state into the back end,
 * updates it, then updates the device, which refreshes its channels; values read before both
 * updates are still the old ones. Sources share one numbering in which axes come first, buttons
 * start at 10 and keys at kFWSourceKey0. The registry tests go through updateDevices instead,
 * which brings in the back end's changes by itself.
 */
#include "framework/FWInputChannel.h"
#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWKeyMap.h"

#include "input/HeadlessInputBackEnd.h"
#include "xinput/XInput.h"

#include <gtest/gtest.h>

namespace {

// A device whose sources a test sets directly.
class TestDevice final : public Ruviv::FWInputDevice
{
public:
    using FWInputDevice::FWInputDevice;
    // Reports itself as a pad, while its readings come from the two setters below, which open up
    // the base class's setAxis and setState to the tests.
    int getType() const override { return Pad; }
    void setRaw(int source, int32_t raw) { setAxis(source, raw); }
    void setButtonState(int source, uint8_t state) { setState(source, state); }
};

// The value is raw / 255 for the low sources and raw / 1023 for source 6, and becomes 0 inside the
// dead zone: 20 / 255 = 0.078 is under 0.1, while 26 / 255 = 0.102 passes unscaled. The mapped
// number ignores the dead zone and shifts the range to start at zero: (20 + 255) / 2 gives 137,
// (-26 + 255) / 2 gives 114 and (512 + 1023) / 2 gives 767, all rounded down.
struct AxisCase
{
    int source;
    int32_t raw;
    float deadZone;
    float value;
    int32_t mapped;
};

constexpr AxisCase kAxisCases[] = {
    {0, 20, 0.1f, 0.0f, 137},  {0, 26, 0.1f, 26.0f / 255.0f, 140}, {1, -26, 0.1f, -26.0f / 255.0f, 114},
    {3, 255, 0.1f, 1.0f, 255}, {4, -255, 0.0f, -1.0f, 0},          {6, 512, 0.0f, 512.0f / 1023.0f, 767},
    {9, 0, 0.0f, 0.0f, 511},
};

TEST(FWInputChannel, AxisValuesAreScaledAndDeadZoned)
{
    Platform::HeadlessInputBackEnd input;
    TestDevice device(input);
    for (const AxisCase& c : kAxisCases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " raw " << c.raw);
        // A new channel for each case, so no source or dead zone carries over from the case
        // before.
        Ruviv::FWInputChannel* channel = device.createChannel();
        channel->setSource(c.source);
        channel->setDeadZone(c.deadZone);
        device.setRaw(c.source, c.raw);
        device.update();
        EXPECT_NEAR(channel->getValue(), c.value, 1e-6);
        EXPECT_EQ(channel->getMapped(), c.mapped);
        device.detachAndDelete(channel);
    }
}

// One update per step. Pressed and released compare the state with the step before, so they hold
// for one update, while down lasts as long as the button is held.
struct EdgeStep
{
    uint8_t state;
    bool down;
    bool pressed;
    bool released;
};

constexpr EdgeStep kEdgeSteps[] = {
    {0, false, false, false}, {1, true, true, false},   {1, true, false, false},
    {0, false, false, true},  {0, false, false, false}, {1, true, true, false},
};

TEST(FWInputChannel, ButtonsReportPressedAndReleasedEdgesOnce)
{
    Platform::HeadlessInputBackEnd input;
    TestDevice device(input);
    Ruviv::FWInputChannel* channel = device.createChannel();
    channel->setSource(12);
    int step = 0;
    for (const EdgeStep& s : kEdgeSteps) {
        SCOPED_TRACE(testing::Message() << "step " << step++);
        device.setButtonState(12, s.state);
        device.update();
        EXPECT_EQ(channel->isDown(), s.down);
        EXPECT_EQ(channel->isPressed(), s.pressed);
        EXPECT_EQ(channel->isReleased(), s.released);
    }
    device.detachAndDelete(channel);
}

TEST(FWInputDevice, AttachingTwiceOrDetachingFromAnotherDeviceChangesNothing)
{
    Platform::HeadlessInputBackEnd input;
    TestDevice first(input);
    TestDevice second(input);
    Ruviv::FWInputChannel* channel = first.createChannel();
    EXPECT_EQ(channel->getSlot(), 0);
    // The channel already has an owner, so neither attach may move it or give it a second slot.
    first.attach(channel);
    second.attach(channel);
    EXPECT_EQ(channel->getOwner(), &first);
    EXPECT_EQ(channel->getSlot(), 0);
    // A device deletes just the channels it owns; were this call to delete the channel, the reads
    // after it would touch freed memory.
    second.detachAndDelete(channel);
    EXPECT_EQ(channel->getOwner(), &first);
    Ruviv::FWInputChannel* next = first.createChannel();
    // Slot 0 is still taken by the first channel, which shows that the refused calls left the
    // slots alone.
    EXPECT_EQ(next->getSlot(), 1);
    first.detachAndDelete(channel);
    first.detachAndDelete(next);
    // Source 9 is an axis and source 10 a button, so asking for them as the other kind reads as
    // zero, as does a number as high as 282.
    EXPECT_EQ(first.getButton(9), 0);
    EXPECT_EQ(first.getButton(282), 0);
    EXPECT_EQ(first.getAxis(10), 0.0f);
}

// The key is an offset from kFWSourceKey0, with both cases of a letter sharing one: 'q' and 'Q'
// give 16. Digits start at '1' with 26, which puts '0' last at 35.
struct CharacterCase
{
    int character;
    int key;
};

// Framework key code each character reads; -1 for none.
constexpr CharacterCase kCharacterCases[] = {
    {'a', 0},   {'A', 0},  {'q', 16}, {'Q', 16}, {'z', 25}, {'Z', 25}, {'1', 26}, {'9', 34},  {'0', 35},
    {8, 50},    {9, 51},   {13, 49},  {27, 36},  {28, 64},  {29, 63},  {30, 65},  {31, 66},   {' ', 52},
    {',', 60},  {'-', 53}, {'.', 61}, {'/', 62}, {';', 58}, {'=', 54}, {'[', 55}, {'\\', 57}, {']', 56},
    {'\'', -1}, {'`', -1}, {0, -1},   {127, -1}, {128, -1}, {200, -1}, {255, -1},
};

TEST(FWKeyMap, CharactersReadTheirKeysAgainstInjectedKeyStates)
{
    for (const CharacterCase& c : kCharacterCases) {
        SCOPED_TRACE(testing::Message() << "character " << c.character);
        int source = Ruviv::getCharacterSource(c.character);
        EXPECT_EQ(source, c.key < 0 ? -1 : Ruviv::kFWSourceKey0 + c.key);
        // Characters without a key have no source to read, so the key press is skipped.
        if (c.key < 0) {
            continue;
        }
        // A back end and keyboard of its own for each character, so a key left down by one case
        // cannot satisfy the next.
        Platform::HeadlessInputBackEnd input;
        Ruviv::FWInputDeviceKeyboard keyboard(input);
        input.setKey(c.key, true);
        input.update();
        keyboard.update();
        EXPECT_EQ(keyboard.getButton(source), 1);
        input.setKey(c.key, false);
        input.update();
        keyboard.update();
        EXPECT_EQ(keyboard.getButton(source), 0);
    }
}

TEST(FWInputDeviceMouse, InCursorModeAButtonHeldOutsideIsSeenOnlyFromTheSecondUpdateInside)
{
    Platform::HeadlessInputBackEnd input;
    Ruviv::FWInputDeviceMouse mouse(input);
    mouse.setCursorMode(true);
    Ruviv::FWInputChannel* left = mouse.createChannel();
    left->setSource(10);
    input.setMousePosition(-5, 10, true);
    input.setMouseButton(0, true);
    // Steps 0 and 1 are outside the window at x = -5. Step 2 is the first update inside and still
    // hides the held button; step 3 is the second and shows it.
    const bool expected[] = {false, false, false, true, true};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        if (step == 2) {
            input.setMousePosition(10, 10, true);
        }
        input.update();
        mouse.update();
        EXPECT_EQ(left->isDown(), expected[step]);
    }
    // In cursor mode the axis carries the position, not the movement, with the same factor of 255:
    // x = 10 reads 2550.
    EXPECT_EQ(mouse.getRawAxis(0), 10 * 255);
    input.setMousePosition(10, 10, false);
    input.setMouseButton(0, false);
    input.update();
    mouse.update();
    EXPECT_FALSE(left->isDown());
    mouse.detachAndDelete(left);
}

TEST(FWInputDeviceMouse, InMotionModeAxesAreCountsTimes255)
{
    Platform::HeadlessInputBackEnd input;
    Ruviv::FWInputDeviceMouse mouse(input);
    input.addMouseMotion(3, -2, 1);
    input.setMouseButton(2, true);
    input.update();
    mouse.update();
    EXPECT_EQ(mouse.getRawAxis(0), 765);
    EXPECT_EQ(mouse.getRawAxis(1), -510);
    EXPECT_EQ(mouse.getRawAxis(2), 255);
    EXPECT_EQ(mouse.getButton(12), 1);
    // No motion was added since the last update, so the counts must have been used up and the axis
    // falls back to 0.
    input.update();
    mouse.update();
    EXPECT_EQ(mouse.getRawAxis(0), 0);
}

class FWInputRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The back end is set before the devices are created from it, and taken away after they
        // are released. Being a fixture member, it outlives both steps.
        Ruviv::setInputBackEnd(&input);
        ASSERT_TRUE(Ruviv::initialiseDevices());
    }
    void TearDown() override
    {
        Ruviv::releaseDevices();
        Ruviv::setInputBackEnd(nullptr);
    }
    Platform::HeadlessInputBackEnd input;
};

TEST_F(FWInputRegistryTest, FindsTheIndexthDeviceOfATypeInSlotOrder)
{
    EXPECT_NE(Ruviv::findDevice(Ruviv::FWInputDevice::Mouse, 0), nullptr);
    EXPECT_NE(Ruviv::findDevice(Ruviv::FWInputDevice::Keyboard, 0), nullptr);
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0), nullptr);
    // Constructing a device registers it in the next slot. The mouse and keyboard from SetUp hold
    // the first two, so these take slots 2, 3 and 4, and the index passed to findDevice counts
    // within one type.
    auto* firstPad = new Ruviv::FWInputDevicePad(input, input.addPad());
    auto* keyboard = new Ruviv::FWInputDeviceKeyboard(input);
    auto* secondPad = new Ruviv::FWInputDevicePad(input, input.addPad());
    input.update();
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0), firstPad);
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 1), secondPad);
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Keyboard, 1), keyboard);
    Ruviv::FWInputDevice* listed[Ruviv::kFWMaximumDevices] = {};
    EXPECT_EQ(Ruviv::listDevices(listed), 5);
    EXPECT_EQ(listed[3], keyboard);
}

TEST_F(FWInputRegistryTest, PadsPluggedInAndPulledOutComeAndGo)
{
    uint32_t generation = Ruviv::getPadGeneration();
    uint32_t id = input.addPad();
    input.setPadAxis(id, 0, 32767);
    input.setPadButton(id, 4, true);
    Ruviv::updateDevices();
    // The pad device was made by updateDevices, which found the new pad in the back end; the test
    // constructs none.
    auto* pad = static_cast<Ruviv::FWInputDevicePad*>(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0));
    ASSERT_NE(pad, nullptr);
    EXPECT_NE(Ruviv::getPadGeneration(), generation);
    EXPECT_EQ(pad->getRawAxis(0), 255);
    EXPECT_EQ(pad->getButton(14), 1);

    ASSERT_TRUE(input.removePad(id));
    Ruviv::updateDevices();
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0), nullptr);
    // The device object survives the unplugging: findDevice passes over it, yet the pointer stays
    // valid and its readings are cleared.
    EXPECT_FALSE(pad->isConnected());
    EXPECT_EQ(pad->getRawAxis(0), 0);
    EXPECT_EQ(pad->getButton(14), 0);

    uint32_t again = input.addPad();
    Ruviv::updateDevices();
    // A pad plugged in later reuses the disconnected device under its new id, so pointers held by
    // callers keep working.
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0), pad);
    EXPECT_EQ(pad->getPadId(), again);
}

TEST_F(FWInputRegistryTest, XInputReadsTheRegistrysPadsUntilTheyAreReleased)
{
    uint32_t id = input.addPad();
    input.setPadButton(id, 0, true);
    Ruviv::updateDevices();
    Platform::XINPUT_STATE state;
    ASSERT_EQ(Platform::XInputGetState(0, &state), Platform::ERROR_SUCCESS);
    EXPECT_EQ(state.Gamepad.wButtons, Platform::XINPUT_GAMEPAD_A);
    // XInput index 0 is served from the registry, so releasing the devices disconnects it although
    // the back end still has the pad. TearDown releases a second time, on an empty registry.
    Ruviv::releaseDevices();
    EXPECT_EQ(Platform::XInputGetState(0, &state), Platform::ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(FWInputRegistryTest, DevicesBeyondThirtyTwoAreNotRegistered)
{
    // The registry owns what it lists and deletes it on release.
    for (int i = 2; i < Ruviv::kFWMaximumDevices; ++i) {
        new Ruviv::FWInputDeviceKeyboard(input);
    }
    // The loop started at 2 for the mouse and keyboard of SetUp, so the registry is full and none
    // of these pads gets a device.
    for (int i = 0; i < 3; ++i) {
        input.addPad();
    }
    Ruviv::updateDevices();
    EXPECT_EQ(Ruviv::findDevice(Ruviv::FWInputDevice::Pad, 0), nullptr);
    Ruviv::FWInputDevice* listed[Ruviv::kFWMaximumDevices] = {};
    EXPECT_EQ(Ruviv::listDevices(listed), Ruviv::kFWMaximumDevices);
}

} // namespace
