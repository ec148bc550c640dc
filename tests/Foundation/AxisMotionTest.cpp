/*
 * Checks the arithmetic of AxisMotion, which gives position and velocity along one axis from a
 * start position, a start velocity, an acceleration and a speed limit. The tests set a motion with
 * reset() or keep the default one, let time pass with advance(), and compare the getters with
 * values worked out by hand. Later tests change a running motion through its setters, or ask for
 * the velocity at a position instead of after a time.
 */
#include "Foundation/AxisMotion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct MotionCase
{
    const char* name;
    float position;
    float velocity;
    float acceleration;
    // With 0 the position grows without a cap, as in the row "no limit": 1·2 + 4·2²/2 = 10.
    float speedLimit;
    float time;
    float expectedPosition;
    float expectedVelocity;
};

// Falling from rest reaches speed 5 after 0.5 s and 1.25 down, then covers 2.5 in the other 0.5 s:
// 10 − 1.25 − 2.5 = 6.25. Turning round takes 0.8 s to get from 5 to −3, which is at 5·0.8 −
// 5·0.8² = 0.8; another 0.2 s at −3 leaves 0.2.
const MotionCase kMotionCases[] = {
    {"no acceleration", 2.0f, 3.0f, 0.0f, 5.0f, 2.0f, 8.0f, 3.0f},
    {"falling from rest to the limit", 10.0f, 0.0f, -10.0f, 5.0f, 1.0f, 6.25f, -5.0f},
    {"falling before the limit", 10.0f, 0.0f, -10.0f, 5.0f, 0.25f, 9.6875f, -2.5f},
    {"already beyond the limit", 1.0f, 6.0f, 2.0f, 4.0f, 3.0f, 19.0f, 6.0f},
    {"no limit", 0.0f, 1.0f, 4.0f, 0.0f, 2.0f, 10.0f, 1.0f},
    {"turning round to a lower limit", 0.0f, 5.0f, -10.0f, 3.0f, 1.0f, 0.2f, -5.0f},
    {"turning round, limit reached at 0.8", 0.0f, 5.0f, -10.0f, 3.0f, 0.8f, 0.8f, -3.0f},
    {"at rest", 4.0f, 0.0f, 0.0f, 0.0f, 7.0f, 4.0f, 0.0f},
};

TEST(AxisMotion, PositionAndVelocityAfterTime)
{
    for (const MotionCase& c : kMotionCases) {
        SCOPED_TRACE(c.name);
        AxisMotion motion;
        motion.reset(c.position, c.velocity, c.acceleration, c.speedLimit);
        // The time passes in two halves with a query between them, so advance() has to add up and
        // getPosition() must not disturb the motion.
        motion.advance(c.time / 2.0f);
        motion.getPosition();
        motion.advance(c.time / 2.0f);
        EXPECT_NEAR(motion.getPosition(), c.expectedPosition, 1e-5f);
        EXPECT_NEAR(motion.getVelocity(), c.expectedVelocity, 1e-5f);
    }
}

TEST(AxisMotion, DefaultMotionStandsStill)
{
    AxisMotion motion;
    motion.advance(5.0f);
    EXPECT_EQ(motion.getPosition(), 0.0f);
    EXPECT_EQ(motion.getVelocity(), 0.0f);
}

TEST(AxisMotion, SetPositionMovesTheWholeTrajectory)
{
    AxisMotion motion;
    motion.reset(0.0f, 2.0f, -4.0f, 0.0f);
    motion.advance(0.3f);
    motion.setPosition(7.1f);
    EXPECT_EQ(motion.getPosition(), 7.1f);
    // This is 0.8; had setPosition() started the time afresh, the velocity would be 2 again.
    EXPECT_NEAR(motion.getVelocity(), 2.0f - 4.0f * 0.3f, 1e-6f) << "the elapsed time stays";
    motion.advance(0.2f);
    // Same curve, shifted: from 0.3 to 0.5 s the unshifted motion moves 2·0.2 − 2·(0.25 − 0.09).
    EXPECT_NEAR(motion.getPosition(), 7.1f + 0.4f - 2.0f * 0.16f, 1e-5f);
    motion.moveBy(-1.0f);
    EXPECT_NEAR(motion.getPosition(), 6.1f + 0.4f - 2.0f * 0.16f, 1e-5f);
}

TEST(AxisMotion, ChangesRestartFromTheCurrentPosition)
{
    AxisMotion motion;
    motion.reset(0.0f, 0.0f, 2.0f, 100.0f);
    motion.advance(1.0f);
    motion.setAcceleration(2.0f);
    EXPECT_EQ(motion.getPosition(), 1.0f) << "the same acceleration changes nothing";
    motion.advance(1.0f);
    EXPECT_EQ(motion.getPosition(), 4.0f) << "not even the elapsed time";

    motion.setAcceleration(0.0f);
    EXPECT_EQ(motion.getPosition(), 4.0f);
    EXPECT_EQ(motion.getVelocity(), 4.0f);
    // The velocity of 4 reached after 2 s carries over into the motion without acceleration and
    // adds 4·0.5 = 2.
    motion.advance(0.5f);
    EXPECT_EQ(motion.getPosition(), 6.0f);

    motion.setVelocity(-1.0f);
    motion.advance(2.0f);
    EXPECT_EQ(motion.getPosition(), 4.0f);

    motion.setSpeedLimit(0.5f);
    motion.setSpeedLimit(0.5f);
    motion.setAcceleration(-1.0f);
    EXPECT_EQ(motion.getSpeedLimit(), 0.5f);
    EXPECT_EQ(motion.getAcceleration(), -1.0f);
    motion.advance(3.0f);
    // Already faster than the limit and accelerating on: it keeps its velocity of −1.
    EXPECT_EQ(motion.getPosition(), 1.0f);
}

TEST(AxisMotion, VelocityAtAPosition)
{
    struct Case
    {
        const char* name;
        float velocity;
        float acceleration;
        float speedLimit;
        float x;
        float expected;
    };
    // From v² = v₀² + 2·a·x: rising, 100 − 2·10·3.2 = 36 gives 6. The top lies at 100 / 20 = 5, so
    // position 6 is out of reach; 100 − 120 = −20 then gives −√20.
    const Case cases[] = {
        {"fallen 5 from rest under 10", 0.0f, 10.0f, 20.0f, 5.0f, 10.0f},
        {"limited", 0.0f, 10.0f, 4.0f, 5.0f, 4.0f},
        {"rising, slowed", 10.0f, -10.0f, 0.0f, 3.2f, 6.0f},
        {"beyond the top", 10.0f, -10.0f, 0.0f, 6.0f, -4.4721360f},
        {"start position", 3.0f, -10.0f, 0.0f, 0.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisMotion motion;
        motion.reset(0.0f, c.velocity, c.acceleration, c.speedLimit);
        EXPECT_NEAR(motion.getVelocityAt(c.x), c.expected, 1e-5f);
    }
}

TEST(AxisMotion, NotANumberPositionFallsBackToTheStart)
{
    AxisMotion motion;
    // Infinity plus minus infinity is not a number, and the start position 3 takes the place of
    // such a result.
    motion.reset(3.0f, INFINITY, -INFINITY, 0.0f);
    motion.advance(1.0f);
    EXPECT_EQ(motion.getPosition(), 3.0f);
}

} // namespace
