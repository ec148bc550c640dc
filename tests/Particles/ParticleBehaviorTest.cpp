/*
 * Checks the building blocks that particle behaviours share: moving under friction and gravity,
 * fading with life, bouncing off solid cells and turning emitter positions into world ones. They
 * are called directly on a TableBehavior with no emitter, so its frame sits at the world origin
 * with y flipped. Walls exist only while a FakeLevel does; nothing has to hand it to the
 * behaviour.
 */
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using ParticleTest::FakeLevel;
using ParticleTest::TableBehavior;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The velocity is changed in place and the new one then moves the particle: 0.98 over 1/60 s takes
// x from 2 to about 2.0163.
TEST(ParticleBehavior, IntegrateAppliesFrictionPerSixtiethAndGravityBySide)
{
    const struct
    {
        float frameTime;
        int32_t side;
        float gravity;
        float vx;
        float vy;
    } cases[] = {
        // Friction alone: 0.98 per 1/60 s, squared over 1/30 s.
        {1.0f / 60.0f, 1, 0.0f, 0.98f, 0.0f},
        {1.0f / 30.0f, 1, 0.0f, 0.98f * 0.98f, 0.0f},
        // At rest, gravity 60: up the emitter frame in side 1, down in any other.
        {1.0f / 60.0f, 1, 60.0f, 0.0f, 1.0f},
        {1.0f / 60.0f, 0, 60.0f, 0.0f, -1.0f},
        {1.0f / 60.0f, 3, 60.0f, 0.0f, -1.0f},
    };
    for (const auto& c : cases) {
        TableBehavior behaviour(1);
        behaviour.setPhysics(c.gravity, 0.98f);
        Vector3 velocity(c.gravity == 0.0f ? 1.0f : 0.0f, 0.0f, 0.0f);
        const Vector3 start(2.0f, 3.0f, 0.0f);
        const Vector3 moved = behaviour.integrate(velocity, c.frameTime, c.side, start);
        EXPECT_NEAR(velocity.getX(), c.vx, 1e-6f) << c.frameTime << " side " << c.side;
        // Gravity adds 60 × 1/60 = 1. Getting 1 and not 0.98 also fixes the order, with friction
        // applied before gravity.
        EXPECT_NEAR(velocity.getY(), c.vy, 1e-5f) << c.frameTime << " side " << c.side;
        EXPECT_NEAR(moved.getX(), start.getX() + velocity.getX() * c.frameTime, 1e-6f);
        EXPECT_NEAR(moved.getY(), start.getY() + velocity.getY() * c.frameTime, 1e-6f);
    }
}

TEST(ParticleBehavior, TheFrictionPowerFollowsAChangeOfFrameTime)
{
    TableBehavior behaviour(1);
    behaviour.setPhysics(0.0f, 0.5f);
    Vector3 velocity(1.0f, 0.0f, 0.0f);
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    (void)behaviour.integrate(velocity, 1.0f / 60.0f, 1, origin);
    (void)behaviour.integrate(velocity, 1.0f / 30.0f, 1, origin);
    (void)behaviour.integrate(velocity, 1.0f / 60.0f, 1, origin);
    // Holding on to the power for 1/60 s through the middle step would give 0.125 instead of
    // 0.0625.
    EXPECT_NEAR(velocity.getX(), 0.5f * 0.25f * 0.5f, 1e-6f);
}

// Of a life of 2 with a fade of 50, the alpha holds while 1 or more is left, then scales with what
// remains: 0.5 left gives 0.5. The factor multiplies the alpha already there, so a second call
// gives 0.25, and a caller that fades every frame must set the alpha afresh first.
TEST(ParticleBehavior, LifeFadeHoldsThenScalesTheAlphaAndCompounds)
{
    const struct
    {
        float life;
        int calls;
        float alpha;
    } cases[] = {{1.5f, 1, 1.0f}, {0.5f, 1, 0.5f}, {0.0f, 1, 0.0f}, {0.5f, 2, 0.25f}, {1.0f, 1, 1.0f}};
    for (const auto& c : cases) {
        TableBehavior behaviour(1);
        Vector4 colour(0.0f, 1.0f, 5.0f, 1.0f);
        for (int i = 0; i < c.calls; ++i) {
            behaviour.applyLifeFade(&colour, c.life, 2.0f, 50.0f);
        }
        EXPECT_FLOAT_EQ(colour.getW(), c.alpha) << "life " << c.life << " x" << c.calls;
        EXPECT_FLOAT_EQ(colour.getZ(), 5.0f);
    }
    TableBehavior behaviour(1);
    Vector4 colour(0.0f, 1.0f, 5.0f, 0.8f);
    behaviour.applyLifeFade(&colour, 0.01f, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(colour.getW(), 0.8f * 0.005f) << "fade 0 falls over the whole life";
}

TEST(ParticleBehavior, MovesTestTheVerticalLegFirstAndReflectTheBlockedAxis)
{
    FakeLevel level;
    // Emitter frame y up: local (x, y) is world (x, -y) without an emitter.
    level.solid = {{5, -5}, {6, -6}};
    TableBehavior behaviour(1);
    const struct
    {
        Vector3 from;
        Vector3 to;
        bool free;
        // 0 for a hit on the horizontal leg, 1 for the vertical, −1 for none.
        int32_t axis;
        float vx;
        float vy;
    } cases[] = {
        // Inside the solid cell itself: never a hit.
        {Vector3(5.2f, 4.2f, 0), Vector3(5.8f, 4.8f, 0), true, -1, 1.0f, 1.0f},
        // Up into (5, -5) from (5, -4): the vertical leg, axis 1.
        {Vector3(5.5f, 3.5f, 0), Vector3(5.5f, 4.5f, 0), false, 1, 1.0f, -1.0f},
        // Sideways into (6, -6) from (5, -6)... through the corner: (5, -6) then (6, -6) on the horizontal leg.
        {Vector3(5.5f, 5.5f, 0), Vector3(6.5f, 5.5f, 0), false, 0, -1.0f, 1.0f},
        // Diagonally from (4, -4) to (5, -5): the vertical leg reaches (4, -5), open, then the
        // horizontal one (5, -5), solid.
        {Vector3(4.5f, 3.5f, 0), Vector3(5.5f, 4.5f, 0), false, 0, -1.0f, 1.0f},
        // Diagonally from (6, -5) to (5, -6): the vertical leg meets (6, -6) first.
        {Vector3(6.5f, 4.5f, 0), Vector3(5.5f, 5.5f, 0), false, 1, 1.0f, -1.0f},
        // Open cells.
        {Vector3(10.5f, 10.5f, 0), Vector3(11.5f, 12.5f, 0), true, -1, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Vector3 velocity(1.0f, 1.0f, 0.0f);
        // Starts at −1 so that the free moves show they leave it untouched.
        int32_t axis = -1;
        EXPECT_EQ(behaviour.moveParticleWithAxis(c.from, c.to, 0, velocity, axis), c.free)
            << c.from.getX() << "," << c.from.getY();
        EXPECT_EQ(axis, c.axis) << c.from.getX() << "," << c.from.getY();
        EXPECT_FLOAT_EQ(velocity.getX(), c.vx);
        EXPECT_FLOAT_EQ(velocity.getY(), c.vy);
    }
    // The moves above have filled this record, and the last check needs it empty.
    level.axesAsked.clear();
    Vector3 velocity(1.0f, 1.0f, 0.0f);
    EXPECT_TRUE(behaviour.moveParticle(Vector3(5.2f, 4.2f, 0), Vector3(5.8f, 4.8f, 0), 0, velocity));
    EXPECT_TRUE(level.axesAsked.empty()) << "a move inside one cell asks the level nothing";
}

// No FakeLevel is made here, so a move across nine cells meets nothing and bounces nowhere.
TEST(ParticleBehavior, WithoutALevelEveryMoveIsFreeAndTheOriginIsTheEmitterFrame)
{
    TableBehavior behaviour(1);
    Vector3 velocity(1.0f, 1.0f, 0.0f);
    EXPECT_TRUE(behaviour.moveParticle(Vector3(0.5f, 0.5f, 0), Vector3(9.5f, 9.5f, 0), 0, velocity));
    const Vector2 world = behaviour.localToWorld(Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_FLOAT_EQ(world.x, 3.0f);
    EXPECT_FLOAT_EQ(world.y, -4.0f);
    Vector4 colour(0.0f, 0.0f, 0.0f, 0.0f);
    // Size travels in the colour's z, which is why the fade test checks that z is left alone.
    ParticleBehavior::setParticleSize(&colour, 7.0f);
    EXPECT_FLOAT_EQ(colour.getZ(), 7.0f);
}
