/*
 * Checks how InputManager turns the devices of its slots into one record per slot and tick. The
 * tests add FakeDevice objects with fixed records, call update, and compare the current and
 * previous records as the text made by summary. They cover merging, filtering by a controlling
 * player or a block, automatic device assignment, combined records, resets, joystick lookup and
 * vibration. Nothing is gathered until update runs, and each update moves the current record to
 * the previous one, so the number of updates before a check matters. Each test works on its own
 * InputManager; the fixture takes care of the services and the shared instance.
 */
#include "Application/InputManager.h"

#include "Application/Joystick.h"
#include "Application/Keyboard.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

PlayerInputState moving(float x, float y = 0.0f)
{
    PlayerInputState s;
    s.moveX = x;
    s.moveY = y;
    return s;
}

// Sets sticks, trail, d-pad and buttons at once, so a filtered record shows which kinds of input
// got through. Trail y and the d-pad's down and left stay zero and so do not show in the text.
PlayerInputState everything()
{
    PlayerInputState s = moving(0.7f, -1.0f);
    s.trailX = 1.0f;
    s.dpadUp = s.dpadRight = 1;
    s.jumpDown = s.jumpUp = s.pause = s.confirm = s.back = s.select = 1;
    return s;
}

using InputManagerTest = InputFixture;

TEST_F(InputManagerTest, EachSlotMergesItsDevicesAndKeepsTheTickBefore)
{
    InputManager input;
    // Two devices in one slot add up: -1 and 0.5 give -0.5. The two devices of slot 1 both push
    // -1, and the result there is -1 and not -2, so the sum is held to the stick's range.
    input.addDevice(0, std::make_shared<FakeDevice>(moving(-1.0f)));
    input.addDevice(0, std::make_shared<FakeDevice>(moving(0.5f)));
    auto left = std::make_shared<FakeDevice>(moving(-1.0f));
    input.addDeviceToPlayer1(left);
    input.addDeviceToPlayer1(std::make_shared<FakeDevice>(moving(-1.0f)));

    input.update(1.0f / 60.0f);
    EXPECT_EQ(summary(input.getInputState(0)), "x=-0.5");
    EXPECT_EQ(summary(input.getInputState(1)), "x=-1");
    EXPECT_EQ(summary(input.getInputState(2)), "");
    // A slot without devices still gets its number once an update has run, whereas the previous
    // record, which no update has filled yet, carries kNoPlayer.
    EXPECT_EQ(input.getInputState(2).player, 2);
    EXPECT_EQ(input.getPreviousInputState(1).player, PlayerInputState::kNoPlayer);

    // Only one of the two devices changes. The other still reports x -1, so the merged record has
    // x from one device and y from the other, and the record before keeps its old text.
    left->record = moving(0.0f, 1.0f);
    input.update(1.0f / 60.0f);
    EXPECT_EQ(summary(input.getInputState(1)), "x=-1 y=1");
    EXPECT_EQ(summary(input.getPreviousInputState(1)), "x=-1");
}

// With a player in control, the other slot keeps only its d-pad and back; sticks, trail, jumps,
// pause, confirm and select are dropped. A block empties the records of both slots, d-pad and back
// included.
TEST_F(InputManagerTest, AControllingPlayerPassesAloneAndBlockingStopsEveryone)
{
    struct Case
    {
        const char* name;
        int32_t controlling;
        bool blocked;
        const char* slot0;
        const char* slot1;
    };
    const Case cases[] = {
        {"every slot passes", InputManager::kEveryPlayer, false,
         "x=0.7 y=-1 tx=1 U R jd ju pause confirm back select",
         "x=0.7 y=-1 tx=1 U R jd ju pause confirm back select"},
        {"player 1 controls", 1, false, "U R back", "x=0.7 y=-1 tx=1 U R jd ju pause confirm back select"},
        {"player 0 controls", 0, false, "x=0.7 y=-1 tx=1 U R jd ju pause confirm back select", "U R back"},
        {"blocked", InputManager::kEveryPlayer, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputManager input;
        input.addDevice(0, std::make_shared<FakeDevice>(everything()));
        input.addDevice(1, std::make_shared<FakeDevice>(everything()));
        // This update comes before control or block is set, so its unfiltered record becomes the
        // previous one in the second update. That shows the filter works while gathering and does
        // not reach back into older records.
        input.update(0.0f);
        input.setControllingPlayer(c.controlling);
        if (c.blocked) {
            input.blockInput();
        }
        input.update(0.0f);
        EXPECT_EQ(summary(input.getInputState(0)), c.slot0);
        EXPECT_EQ(summary(input.getInputState(1)), c.slot1);
        // The filter clears input, not identity: the record still names its slot, even when it is
        // blocked.
        EXPECT_EQ(input.getInputState(1).player, 1);
        // The tick before was gathered with every slot passing.
        EXPECT_EQ(summary(input.getPreviousInputState(0)), summary(everything()));
    }
}

TEST_F(InputManagerTest, ReleasingControlLetsEverySlotPassAgain)
{
    InputManager input;
    input.addDevice(0, std::make_shared<FakeDevice>(moving(1.0f)));
    // Both restrictions are set, because either one left in place would empty the record: slot 0
    // is not the controlling player, and the block stops everyone.
    input.setControllingPlayer(1);
    input.blockInput();
    input.releaseControl();
    input.update(0.0f);
    EXPECT_EQ(summary(input.getInputState(0)), "x=1");
    EXPECT_EQ(input.getControllingPlayer(), InputManager::kEveryPlayer);
}

// With automatic assignment on, an update in which a device reports input keeps that device and
// lets go of the others in the slot. The d-pad alone does not count as input, and if two devices
// are active the later one in the list wins.
TEST_F(InputManagerTest, AutoAssignmentKeepsTheDeviceThatReportsInputAndFreesTheOthers)
{
    PlayerInputState dpadOnly;
    dpadOnly.dpadLeft = 1;
    PlayerInputState jumping;
    jumping.jumpUp = 1;
    struct Case
    {
        const char* name;
        PlayerInputState records[3];
        int kept; // -1: every device stays
    };
    const Case cases[] = {
        {"nobody touches anything", {PlayerInputState(), PlayerInputState(), PlayerInputState()}, -1},
        {"only the d-pad counts as idle", {dpadOnly, PlayerInputState(), dpadOnly}, -1},
        {"the moving device stays", {PlayerInputState(), moving(0.2f), dpadOnly}, 1},
        {"the last of two active devices wins", {jumping, PlayerInputState(), moving(-1.0f)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputManager input;
        input.setAutoAssign(true);
        // Weak pointers, so the test does not keep the devices alive. The shared pointer in the
        // loop below ends with each turn, which leaves the manager as the only owner, and expired
        // then tells whether it let the device go.
        std::weak_ptr<InputDevice> watched[3];
        for (int i = 0; i < 3; ++i) {
            auto device = std::make_shared<FakeDevice>(c.records[i]);
            watched[i] = device;
            input.addDevice(0, device);
        }
        input.update(0.0f);
        const InputManager::DeviceList& left = input.getDevices(0);
        if (c.kept < 0) {
            EXPECT_EQ(left.size(), 3u);
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], watched[c.kept].lock());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(watched[i].expired(), i != c.kept) << "device " << i;
        }
    }
}

TEST_F(InputManagerTest, CombinedRecordsAndTheStickTestReadEverySlot)
{
    InputManager input;
    EXPECT_EQ(input.getCombinedInputState().player, PlayerInputState::kNoPlayer);
    input.update(0.0f);
    EXPECT_EQ(input.getCombinedInputState().player, 0);

    struct Case
    {
        PlayerInputState slot2;
        bool deflected;
    };
    // The limit is 0.5 on either axis and in both directions, and it must be exceeded: 0.5 is not
    // deflected, 0.51 is. The device sits in slot 2 while the other slots are empty, so the test
    // fails if only the first slot is read.
    const Case cases[] = {
        {moving(0.5f), false},  {moving(0.51f), true},       {moving(-0.5f), false},
        {moving(-0.51f), true}, {moving(0.0f, 0.51f), true}, {moving(0.0f, -0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(summary(c.slot2));
        InputManager deflection;
        deflection.addDevice(2, std::make_shared<FakeDevice>(c.slot2));
        deflection.update(0.0f);
        EXPECT_EQ(deflection.isAnyStickDeflected(), c.deflected);
    }

    PlayerInputState pause;
    pause.pause = 1;
    input.addDevice(2, std::make_shared<FakeDevice>(pause));
    input.addDevice(1, std::make_shared<FakeDevice>(moving(-0.25f)));
    // The second update of this manager. The first ran without devices, which is why the combined
    // previous record is empty, while the current one joins the pause from slot 2 with the
    // movement from slot 1.
    input.update(0.0f);
    EXPECT_TRUE(input.isPausePressed());
    EXPECT_EQ(summary(input.getCombinedInputState()), "x=-0.25 pause");
    EXPECT_EQ(summary(input.getCombinedPreviousInputState()), "");
}

TEST_F(InputManagerTest, ResettingASlotDropsItsDevicesAndRecords)
{
    InputManager input;
    auto shared = std::make_shared<FakeDevice>(moving(1.0f));
    std::weak_ptr<InputDevice> watched = shared;
    input.addDevice(0, shared);
    input.addDevice(2, shared);
    // Gives up the test's own reference, so only slots 0 and 2 hold the device and watched expires
    // when the second of them is reset.
    shared.reset();
    input.update(0.0f);
    // A second update puts x=1 into the previous record as well; after a single one the previous
    // record would be empty anyway and the check on it below would prove nothing.
    input.update(0.0f);

    input.resetPlayer0();
    EXPECT_TRUE(input.getDevices(0).empty());
    EXPECT_EQ(input.getInputState(0).player, PlayerInputState::kNoPlayer);
    EXPECT_EQ(summary(input.getPreviousInputState(0)), "");
    EXPECT_FALSE(watched.expired()) << "slot 2 still holds it";
    input.resetPlayer2();
    EXPECT_TRUE(watched.expired());
}

// Both the mode and the pad number must match, and the search goes through all slots: the two
// halves of pad 2 sit in slots 1 and 2. The keyboard comes first in slot 0 and has to be passed
// over. Pad 2 has no whole-pad joystick, so asking for one gives null.
TEST_F(InputManagerTest, FindsJoysticksByModeAndPad)
{
    InputManager input;
    auto keyboard = std::make_shared<Keyboard>(0);
    auto whole = std::make_shared<Joystick>(1, Joystick::WholePad);
    auto leftOfPad2 = std::make_shared<Joystick>(2, Joystick::LeftHalf);
    auto rightOfPad2 = std::make_shared<Joystick>(2, Joystick::RightHalf);
    input.addDevice(0, keyboard);
    input.addDevice(0, whole);
    input.addDevice(1, leftOfPad2);
    input.addDevice(2, rightOfPad2);
    EXPECT_EQ(input.findJoystickByMode(Joystick::WholePad, 1), whole.get());
    EXPECT_EQ(input.findJoystickByMode(Joystick::LeftHalf, 2), leftOfPad2.get());
    EXPECT_EQ(input.findJoystickByMode(Joystick::RightHalf, 2), rightOfPad2.get());
    EXPECT_EQ(input.findJoystickByMode(Joystick::RightHalf, 0), nullptr);
    EXPECT_EQ(input.findJoystickByMode(Joystick::WholePad, 2), nullptr);
}

TEST_F(InputManagerTest, EachSlotsPulsesReachItsDevices)
{
    InputManager input;
    auto first = std::make_shared<FakeDevice>();
    auto second = std::make_shared<FakeDevice>();
    auto other = std::make_shared<FakeDevice>();
    input.addDevice(0, first);
    input.addDevice(0, second);
    input.addDevice(1, other);
    // The pulse runs out at 0.3 seconds. After the first step of 0.15 the devices get 0.7 on the
    // right side; the second step reaches 0.3, so they get zero from then on.
    input.getPlayerVibrations(0).addVibration(0.0f, 0.3f, 0.0f, 0.0f, 0.7f);

    input.update(0.15f);
    input.update(0.15f);
    input.update(0.15f);
    const std::vector<Vector2> expected = {Vector2(0.0f, 0.7f), Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)};
    EXPECT_EQ(first->vibrations, expected);
    EXPECT_EQ(second->vibrations, expected);
    // Three zero entries and not an empty list: a device is given its strength once per update
    // even when nothing is playing, so a finished pulse ends with an explicit zero.
    EXPECT_EQ(other->vibrations, std::vector<Vector2>(3, Vector2(0.0f, 0.0f)));
    EXPECT_TRUE(input.getPlayerVibrations(0).getVibrations().empty());
}

} // namespace
