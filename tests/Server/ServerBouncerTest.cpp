/*
 * Puts bouncers into a small grid world and checks the body they get from their record, where
 * their jumps land, and what a landing or a death sets off. Tests that only ask the object itself
 * build it on the stack; those that need it to take part in frames hand it to joinWorld and keep a
 * raw pointer. The table tests that need a world build a new one for each row, world first, then
 * grid, record and bouncer.
 */
#include "Server/ServerBouncer.h"

#include "EnemyTestSupport.h"
#include "ScriptTestObjects.h"

#include "Application/InputManager.h"
#include "Application/PlayerVibrations.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectEventPackets.h"
#include "Server/PhysicsBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The first two fields go into the enemy record; the other four are what the bouncer must then
// report.
struct SizeCase
{
    int32_t sizeClass;
    float size;
    float side;
    float mass;
    float elasticity;
    int32_t sizeKind;
};

TEST(ServerBouncer, TheSizeClassChoosesTheBody)
{
    // Class 2 must give the same body and size kind as class 0. For class 3 the size scales the
    // mass but not the side: 0.5 gives 2.0 and 1.0 gives 4.0, both with a side of 47.
    const SizeCase cases[] = {
        {0, 0.0f, 5.2f, 0.75f, 0.8f, 0}, {1, 0.0f, 10.0f, 2.0f, 0.8f, 1}, {2, 0.0f, 5.2f, 0.75f, 0.8f, 0},
        {3, 0.5f, 47.0f, 2.0f, 0.8f, 3}, {3, 1.0f, 47.0f, 4.0f, 0.8f, 3},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.sizeClass << " size " << c.size);
        ServerWorld world;
        GridLevel grid(64, 64);
        auto record = enemyRecord(1, Vector2(30.0f, 30.0f), "", c.sizeClass, c.size, c.sizeClass == 3);
        ServerBouncer bouncer(grid.level(), record.get(), -1);
        EXPECT_EQ(bouncer.getBox()->getSize(), Vector2(c.side, c.side));
        EXPECT_FLOAT_EQ(bouncer.getBox()->getMass(), c.mass);
        EXPECT_FLOAT_EQ(bouncer.getBox()->getBounce(), c.elasticity);
        EXPECT_EQ(bouncer.getSizeKind(), c.sizeKind);
        EXPECT_FLOAT_EQ(bouncer.getCustomSize(), c.size);
    }
}

// A bouncer at x 30 on the ground of row 30 with a player 6 cells to its right: every jump at the
// player is measured from the home x, so the bouncer keeps landing at the player.
TEST(ServerBouncer, ItJumpsAtAPlayerFromItsHomeAndDoesNotRebound)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    grid.fillKind(0, 30, 64, 31, 1);
    // The range of 10 on each side takes in the player 6 cells away, and the jump height of 4 is
    // what the last height check measures.
    provideScript("bouncerjumps", "chaserangeleft, 10\nchaserangeright, 10\njumpheight, 4\nmaxspeed, 30\n"
                                  "MOVEMENT\nwait, 10\n");
    // Half of a 5.2 body is 2.6, so a centre at 27.4 puts the feet on row 30.
    auto record = enemyRecord(1, Vector2(30.0f, 27.4f), "bouncerjumps");
    auto* bouncer = joinWorld(std::make_unique<ServerBouncer>(grid.level(), record.get(), -1));
    joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(36.0f, 29.5f), 0));
    int landings = 0;
    bool airborne = false;
    float topY = 30.0f;
    // The frame limit is ten seconds of game time, so a bouncer that never jumps fails the count
    // below instead of hanging the test.
    for (int i = 0; i < 600 && landings < 2; ++i) {
        world.frame(1.0f / 60.0f);
        const PhysicsBox& box = *bouncer->getBox();
        // Rows grow downwards, so the smallest bottom is the highest point of the jump.
        topY = std::min(topY, box.getBottom());
        if (box.isAirborne()) {
            airborne = true;
        } else if (airborne) {
            // Only a change from airborne to grounded counts, so standing on the ground before the
            // first jump is not taken for a landing.
            airborne = false;
            ++landings;
            EXPECT_NEAR(box.getPosition().x, 36.0f, 0.5f) << "landing " << landings;
            // The vertical speed must be gone in the landing frame, although the size table gives
            // the body a bounce of 0.8.
            EXPECT_FLOAT_EQ(box.getVelocity(1), 0.0f);
        }
    }
    EXPECT_EQ(landings, 2);
    EXPECT_NEAR(30.0f - topY, 4.0f, 0.5f);
    EXPECT_FLOAT_EQ(bouncer->getHomeX(), 30.0f);
}

TEST(ServerBouncer, TheBossShakeWeakensWithTheCamerasDistance)
{
    // The rows fit full strength up to 60 and a straight fall to zero at 140: at 100 that is 1.5 ×
    // 40 / 80 = 0.75.
    const float cases[][2] = {{0.0f, 1.5f}, {60.0f, 1.5f}, {100.0f, 0.75f}, {140.0f, 0.0f}, {500.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_FLOAT_EQ(ServerBouncer::shakeStrengthAt(c[0]), c[1]);
    }
}

struct LandingCase
{
    const char* name;
    int32_t sizeClass;
    float speed;
    bool shakes;
};

TEST(ServerBouncer, OnlyTheBossShakesTheCameraWhenItLandsFasterThanOne)
{
    // The first two rows pin the limit as exclusive: exactly 1.0 stays quiet. The third shows that
    // speed alone is not enough without the boss class.
    const LandingCase cases[] = {
        {"boss at 1.0", 3, 1.0f, false},
        {"boss at 1.01", 3, 1.01f, true},
        {"big bouncer", 1, 20.0f, false},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(64, 64);
        CameraAt camera(130.0f);
        auto record = enemyRecord(1, Vector2(30.0f, 30.0f), "", c.sizeClass, 1.0f, c.sizeClass == 3);
        ServerBouncer bouncer(grid.level(), record.get(), -1);
        joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(40.0f, 30.0f), 1));
        const PlayerVibrations& pad = InputManager::getInstance().getPlayerVibrations(1);
        // The input manager is a singleton that outlives each row's world, so the test compares
        // against the count before the landing instead of expecting zero.
        const size_t pulses = pad.getVibrations().size();
        bouncer.onHardLanding(bouncer.getBox(), c.speed);
        EXPECT_EQ(camera.camera.getShakeCount(), c.shakes ? 1u : 0u);
        ASSERT_EQ(pad.getVibrations().size(), pulses + (c.shakes ? 1u : 0u));
        world.frame(0.0f);
        // Landings make no message.
        EXPECT_TRUE(Server::getInstance().getOutgoingMessages(true).empty());
    }
}

TEST(ServerBouncer, OnlyKillingTheFinalBossStartsTheFinalSequence)
{
    // Each pair is a cause of death and the number of final sequence packets it must bring for the
    // boss; for a normal bouncer the expected number is 0 whatever the cause.
    const int cases[][2] = {{ServerEnemy::kKilled, 1}, {ServerEnemy::kClearedByRespawn, 0}, {ServerEnemy::kDyingOver, 0}};
    for (const bool boss : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "cause " << c[0] << (boss ? " of the boss" : ""));
            ServerWorld world;
            GridLevel grid(64, 64);
            auto record = enemyRecord(1, Vector2(30.0f, 30.0f), "", boss ? 3 : 1, 1.0f, boss);
            auto* bouncer = joinWorld(std::make_unique<ServerBouncer>(grid.level(), record.get(), -1));
            bouncer->kill(c[0]);
            world.frame(0.0f);
            // Every cause in the table announces the death exactly once, so only the second packet
            // tells them apart.
            EXPECT_EQ(sentMessages<EnemyDeathPacket>().size(), 1u);
            EXPECT_EQ(sentMessages<StartFinalSequencePacket>().size(), boss ? size_t(c[1]) : 0u);
        }
    }
}

} // namespace
