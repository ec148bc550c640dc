/*
 * Drives the input back end without devices: the tests set keys, mouse and pads by hand, and
 * update makes the changes visible.
 */
#include "input/HeadlessInputBackEnd.h"

#include <gtest/gtest.h>

namespace {

TEST(HeadlessInputBackEnd, WhatIsSetIsSeenFromTheNextUpdate)
{
    Platform::HeadlessInputBackEnd input;
    input.setKey(5, true);
    // One past the last key. The call must be harmless, and reading that key or -1 gives false.
    input.setKey(Platform::kKeyCount, true);
    input.addMouseMotion(2, 3, 1);
    input.setMousePosition(4, 5, true);
    EXPECT_FALSE(input.isKeyDown(5));
    input.update();
    EXPECT_TRUE(input.isKeyDown(5));
    EXPECT_FALSE(input.isKeyDown(Platform::kKeyCount));
    EXPECT_FALSE(input.isKeyDown(-1));
    Platform::MouseSample mouse = input.getMouse();
    EXPECT_EQ(mouse.motionX, 2);
    EXPECT_EQ(mouse.wheel, 1);
    EXPECT_TRUE(mouse.inWindow);
    input.update();
    // Motion belongs to a single update and falls back to 0, while the position stays at 4 until
    // it is set again.
    EXPECT_EQ(input.getMouse().motionX, 0);
    EXPECT_EQ(input.getMouse().x, 4);
}

TEST(HeadlessInputBackEnd, PadsKeepTheirIdsAndIdsAreNotReused)
{
    Platform::HeadlessInputBackEnd input;
    uint32_t first = input.addPad();
    uint32_t second = input.addPad();
    input.setPadAxis(second, 3, -100);
    input.update();
    ASSERT_EQ(input.getPadCount(), 2);
    EXPECT_EQ(input.getPadId(1), second);
    EXPECT_EQ(input.getPadId(2), 0u);
    EXPECT_TRUE(input.removePad(first));
    EXPECT_FALSE(input.removePad(first));
    uint32_t third = input.addPad();
    EXPECT_NE(third, first);
    input.update();
    Platform::PadSample sample;
    EXPECT_FALSE(input.getPad(first, sample));
    ASSERT_TRUE(input.getPad(second, sample));
    EXPECT_EQ(sample.axes[3], -100);
    // Removing the first pad moves the second from index 1 to 0, but its id and axis value stay.
    EXPECT_EQ(input.getPadId(0), second);
}

} // namespace
