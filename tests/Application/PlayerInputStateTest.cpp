/*
 * Checks how two input records are combined and which fields count when a record is judged idle or
 * touched, or is neutralized. Records are filled by hand and run through the methods under test,
 * and the merged and neutralized ones are compared through the short text that summary() makes of
 * them.
 */
#include "Application/PlayerInputState.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

namespace {

PlayerInputState record(float moveX, float moveY, float trailX = 0.0f, float trailY = 0.0f)
{
    PlayerInputState s;
    s.moveX = moveX;
    s.moveY = moveY;
    s.trailX = trailX;
    s.trailY = trailY;
    return s;
}

struct MergeCase
{
    const char* name;
    PlayerInputState a;
    PlayerInputState b;
    const char* expected;
};

TEST(PlayerInputState, MergeAddsClampsMovesAndOrsButtons)
{
    PlayerInputState jump;
    jump.jumpUp = 1;
    jump.dpadLeft = 1;
    PlayerInputState back;
    back.back = 1;
    back.select = 1;
    // Moves are summed, then held to one unit: -1 and 0.5 give -0.5, but -1 and -1 give -1, not
    // -2.
    const MergeCase cases[] = {
        {"keyboard left and stick right half way", record(-1, 0), record(0.5f, 0), "x=-0.5"},
        {"two keyboards holding left", record(-1, 0), record(-1, 0), "x=-1"},
        {"two keyboards holding down", record(0, 1), record(0, 1), "y=1"},
        {"trails add without a limit", record(0, 0, 3, -4), record(0, 0, 4, -5), "tx=7 ty=-9"},
        {"buttons of both", jump, back, "L ju back select"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerInputState merged = c.a;
        // Set before the merge, so the check after it shows that the target keeps its own player
        // number.
        merged.player = 1;
        merged.merge(c.b);
        EXPECT_EQ(summary(merged), c.expected);
        EXPECT_EQ(merged.player, 1);
    }
}

TEST(PlayerInputState, TheDpadIsNotInputForIdleNorForNeutralizing)
{
    PlayerInputState dpad;
    dpad.dpadUp = dpad.dpadDown = dpad.dpadLeft = dpad.dpadRight = 1;
    EXPECT_TRUE(dpad.isIdle());
    EXPECT_TRUE(dpad.isTouched());
    EXPECT_TRUE(PlayerInputState().isIdle());
    EXPECT_FALSE(PlayerInputState().isTouched());
    EXPECT_FALSE(record(0, 0, 0.1f, 0).isIdle());

    PlayerInputState full = record(1, -1, 2, 3);
    full.player = 2;
    full.dpadUp = full.dpadDown = full.dpadLeft = full.dpadRight = 1;
    full.jumpDown = full.jumpUp = full.pause = full.confirm = full.back = full.select = 1;
    // The d-pad, back and the player number survive; moves, trails and the other buttons set above
    // are gone from the summary.
    full.neutralize();
    EXPECT_EQ(summary(full), "U D L R back");
    EXPECT_EQ(full.player, 2);
}

} // namespace
