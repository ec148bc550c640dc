/*
 * Follows a crow through patrol, chase, dive and recovery, and checks which conditions move it on.
 * CrowScene sets up the level, the script and the crow; a test then adds a player, steps frames
 * and reads the crow's state, body and messages. The last test runs no frames and hands packets
 * straight to the crow, to check how a peer's attack and a server state act on it.
 */
#include "Server/ServerCrow.h"

#include "EnemyTestSupport.h"
#include "ScriptTestObjects.h"

#include "Networking/ObjectEventPackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/PhysicsBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The part shared by all the scenes. A test's own parameters are put in front of it, which keeps
// them ahead of the movement section.
const char* const kCrowScript = "chasespeed, 5\nrecoverspeed, 8\nattackspeed, 20\nmovement\nwait, 10\n";

// A 64 × 40 level with ground on row 30, the rows from 32 on of the up side, and a crow at (30, 15).
struct CrowScene
{
    // The ground, the sides and the script are all in place before the crow is built, and the
    // script is provided under the same name that the record carries.
    explicit CrowScene(const std::string& name, const std::string& parameters = "")
        : grid(64, 40), record(enemyRecord(3, Vector2(30.0f, 15.0f), name))
    {
        grid.fillKind(0, 30, 64, 31, 1);
        grid.fillSide(0, 32, 64, 40, 0);
        provideScript(name, parameters + kCrowScript);
        crow = joinWorld(std::make_unique<ServerCrow>(grid.level(), record.get(), -1));
    }
    TestPlayer* player(float x, float y)
    {
        return joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(x, y), 0));
    }
    // Frames until the crow is in the state (at most five seconds); false when it never was.
    bool framesUntil(int32_t state)
    {
        for (int i = 0; i < 300; ++i) {
            // The state is read after the frame, so at least one frame runs even if the crow is
            // already in the wanted state.
            world.frame(kFrame);
            if (crow->getState() == state) {
                return true;
            }
        }
        return false;
    }

    // Members are built in this order, so the world exists before the grid and the record and is
    // destroyed after them.
    ServerWorld world;
    GridLevel grid;
    std::unique_ptr<EnemyData> record;
    // Not owned here: joinWorld took over the unique_ptr.
    ServerCrow* crow;
};

TEST(ServerCrow, APlayerComingIntoRangeStartsTheChaseAndTheSteeringFollowsNextFrame)
{
    CrowScene scene("crowchase", "chaserangeleft, 10\nchaserangeright, 10\n");
    scene.player(36.0f, 29.0f);
    scene.world.frame(kFrame);
    EXPECT_EQ(scene.crow->getState(), ServerCrow::kChase);
    // The player is 6 cells away, inside the range of 10, so the first frame changes the state but
    // must not steer yet.
    EXPECT_FLOAT_EQ(scene.crow->getBox()->getAcceleration(0), 0.0f);
    scene.world.frame(kFrame);
    EXPECT_EQ(scene.crow->getState(), ServerCrow::kChase);
    EXPECT_FLOAT_EQ(scene.crow->getBox()->getAcceleration(0), 10.0f);
    // The chase speed of 5 from the shared script becomes the limit on the body.
    EXPECT_FLOAT_EQ(scene.crow->getBox()->getMaxSpeedX(), 5.0f);
}

struct DiveCase
{
    const char* name;
    Vector2 player;
    bool dives;
};

TEST(ServerCrow, ItDivesOnlyOverAPlayerOfItsRegionBelowIt)
{
    // The crow hovers at (30, 15). Each failing row breaks one condition: 4 cells to the side,
    // above instead of below, or below but past row 32, where the other side begins.
    const DiveCase cases[] = {
        {"under it", {30.0f, 29.0f}, true},
        {"beside it", {34.0f, 29.0f}, false},
        {"above it", {30.0f, 5.0f}, false},
        {"under it on the other side", {30.0f, 35.0f}, false},
    };
    for (const DiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrowScene scene("crowdive");
        scene.player(c.player.x, c.player.y);
        scene.world.frame(kFrame);
        EXPECT_EQ(scene.crow->getState(), c.dives ? ServerCrow::kDive : ServerCrow::kPatrol);
        // The dive starts in the first frame, but its message is looked for only after a second
        // one.
        scene.world.frame(kFrame);
        const auto attacks = sentMessages<CrowAttackMessage>();
        ASSERT_EQ(attacks.size(), c.dives ? 1u : 0u);
        if (c.dives) {
            EXPECT_EQ(attacks[0]->runtimeId, uint32_t(scene.crow->getRuntimeId()));
            EXPECT_EQ(attacks[0]->home, Vector2(30.0f, 15.0f));
            EXPECT_TRUE(scene.crow->isAttacking());
        }
    }
}

TEST(ServerCrow, ADiveEndsOnTheGroundNotOnThePlayerAndTheClimbEndsAtHomeHeight)
{
    CrowScene scene("crowclimb");
    scene.player(30.0f, 29.0f);
    ASSERT_TRUE(scene.framesUntil(ServerCrow::kDive));
    const Vector2 home = scene.crow->getHome();
    ASSERT_TRUE(scene.framesUntil(ServerCrow::kRecover));
    // The player stands at y 29, in the way of the dive, yet the crow must turn only when its feet
    // reach the ground on row 30.
    EXPECT_NEAR(scene.crow->getBox()->getBottom(), 30.0f, 0.01f);
    // The attack lasts through the climb as well and ends only with the return to patrol.
    EXPECT_TRUE(scene.crow->isAttacking());
    ASSERT_TRUE(scene.framesUntil(ServerCrow::kPatrol));
    // Compared without tolerance: the climb must finish exactly on the home height saved at the
    // start of the dive, not merely near it.
    EXPECT_EQ(scene.crow->getBox()->getPosition(), Vector2(30.0f, home.y));
    EXPECT_FALSE(scene.crow->isAttacking());
}

TEST(ServerCrow, ThePeersAttackStartsTheSameDiveAndServerStatesKeepIt)
{
    CrowScene scene("crowpeer");
    CrowAttackMessage attack;
    attack.runtimeId = uint32_t(scene.crow->getRuntimeId());
    attack.home = Vector2(40.0f, 12.0f);
    attack.bobOffset = 1.5f;
    // No frame runs in this test, so the jump from (30, 15) to the message's home is the work of
    // this call alone.
    scene.crow->applyAttack(attack);
    EXPECT_EQ(scene.crow->getState(), ServerCrow::kDive);
    EXPECT_EQ(scene.crow->getHome(), Vector2(40.0f, 12.0f));
    EXPECT_FLOAT_EQ(scene.crow->getBobOffset(), 1.5f);
    EXPECT_TRUE(scene.crow->isAttacking());
    EXPECT_EQ(scene.crow->getBox()->getPosition(), Vector2(40.0f, 12.0f));

    ServerCrowPacket state;
    state.position = Vector2(41.0f, 13.0f);
    state.wavePhase = 2.0f;
    // A server state may move the body and set the phase, but the running dive and the home it
    // climbs back to must survive it.
    scene.crow->applyServerStatePacket(&state);
    EXPECT_EQ(scene.crow->getState(), ServerCrow::kDive);
    EXPECT_EQ(scene.crow->getHome(), Vector2(40.0f, 12.0f));
    EXPECT_FLOAT_EQ(scene.crow->getPhase(), 2.0f);
    EXPECT_EQ(scene.crow->getBox()->getPosition(), Vector2(41.0f, 13.0f));
}

} // namespace
