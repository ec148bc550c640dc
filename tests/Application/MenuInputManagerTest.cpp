/*
 * Checks that the menu input manager merges four whole pads and two keyboard layouts into one
 * record. The test plugs pads, holds keys, lets the pads be read and then calls update, which
 * polls the devices and moves the last merged record into the previous one. The confirming-devices
 * query is checked against the same tick.
 */
#include "Application/MenuInputManager.h"

#include "Application/Joystick.h"
#include "Application/Keyboard.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

namespace {

using MenuInputManagerTest = InputFixture;

TEST_F(MenuInputManagerTest, AnyPadOrEitherMainLayoutDrivesTheMenus)
{
    MenuInputManager menu;
    for (int32_t i = 0; i < 4; ++i) {
        auto device = std::dynamic_pointer_cast<Joystick>(menu.getDevice(i));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getPadIndex(), i);
        EXPECT_EQ(device->getMode(), Joystick::WholePad);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<Keyboard>(menu.getDevice(4))->getLayout(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<Keyboard>(menu.getDevice(5))->getLayout(), 1);
    EXPECT_EQ(menu.getDevice(6), nullptr);
    EXPECT_EQ(menu.getDevice(-1), nullptr);

    // Nothing connected, nothing held: the default record.
    menu.update(0.0f);
    EXPECT_EQ(summary(menu.getCurrentState()), "");
    EXPECT_EQ(menu.getCurrentState().player, PlayerInputState::kNoPlayer);
    EXPECT_FALSE(menu.isAnyMenuButtonDown());
    EXPECT_TRUE(menu.getDevicesPressingConfirm().empty());

    plugPad();
    uint32_t third = plugPad();
    pads.setPadButton(third, 0, true); // A on pad 1
    keys.hold(kKeySpace);              // layout 1's confirm
    keys.hold('d');                    // layout 1's right
    keys.hold(kKeyLeft);               // layout 0's left
    readPads();
    menu.update(0.0f);
    // D on layout 1 and the left arrow on layout 0 pull opposite ways, so the merged record has no
    // x entry. The jump comes from pad 1's A button.
    EXPECT_EQ(summary(menu.getCurrentState()), "jd ju confirm");
    EXPECT_EQ(summary(menu.getPreviousState()), "");
    EXPECT_TRUE(menu.isAnyMenuButtonDown());
    std::vector<std::shared_ptr<InputDevice>> confirming = menu.getDevicesPressingConfirm();
    ASSERT_EQ(confirming.size(), 2u);
    // The list follows device order: pad 1 first, then the layout 1 keyboard at index 5.
    EXPECT_EQ(confirming[0], menu.getDevice(1));
    EXPECT_EQ(confirming[1], menu.getDevice(5));

    keys.releaseAll();
    keys.hold(kKeyBackspace);
    pads.setPadButton(third, 0, false);
    readPads();
    menu.update(0.0f);
    EXPECT_EQ(summary(menu.getCurrentState()), "back");
    EXPECT_EQ(summary(menu.getPreviousState()), "jd ju confirm");
    EXPECT_TRUE(menu.isAnyMenuButtonDown());
}

} // namespace
