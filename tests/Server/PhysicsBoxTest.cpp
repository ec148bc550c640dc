/*
 * Moves a PhysicsBox through small grid levels and checks its falls, landings, bounces, friction,
 * mirrored gravity, leaks and direct moves. A test places a box, sets its velocity or lets gravity
 * act, steps it, and then reads the box, the calls its owner recorded or the packets sent. Tests
 * that read packets run a server update first. Y grows downwards, so gravity is positive on the
 * normal side, and a stopped box rests 0.005 cells short of the surface it hit.
 */
#include "Server/PhysicsBox.h"

#include "BoxTestObjects.h"
#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Networking/CharacterEventPackets.h"
#include "Server/Server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Finer than the 0.005 gap at a surface, so the checks can tell a resting box from one that
// touches the cell edge.
constexpr float kTolerance = 1e-3f;

// Steps the box a frame at a time until a y sweep ends on a floor; false when none did in two seconds.
bool fallUntilGrounded(PhysicsBox& box)
{
    for (int frame = 0; frame < 120; ++frame) {
        box.update(kFrame);
        // Returns in the very frame of the landing, so the impact speed and the last contact are
        // still there for the caller to read.
        if (box.isGrounded()) {
            return true;
        }
    }
    return false;
}

std::vector<const HardLandingPacket*> hardLandings(const std::vector<NetworkMessage*>& messages)
{
    std::vector<const HardLandingPacket*> found;
    for (NetworkMessage* message : messages) {
        if (message->getType() == MessageType::HardLanding) {
            // The type was checked just above, which is what the static cast relies on. The
            // pointers are borrowed from the given messages and last only as long as those do.
            found.push_back(static_cast<const HardLandingPacket*>(message));
        }
    }
    return found;
}

// A 32 × 40 level on the normal side with a floor of kind 1 on rows 30 and 31 and a wall on columns
// 20 and 21.
struct FloorLevel
{
    FloorLevel() : grid(32, 40)
    {
        // The end column and row are exclusive: 30 to 32 fills rows 30 and 31.
        grid.fillKind(0, 30, 32, 32, 1);
        grid.fillKind(20, 0, 22, 30, 1);
    }
    // Declared before the grid, so the world is built first and destroyed last.
    ServerWorld world;
    GridLevel grid;
};

TEST(PhysicsBox, AFallOntoAFloorEndsAtRestOnItWithTheSpeedOfTheImpact)
{
    FloorLevel level;
    BoxObject object(level.grid.level(), Vector2(5.5f, 27.0f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    EXPECT_TRUE(box.isAirborne());
    EXPECT_FLOAT_EQ(box.getAcceleration(1), 200.0f);
    ASSERT_TRUE(fallUntilGrounded(box));
    // The floor's face is at y 30, less the gap of 0.005.
    EXPECT_NEAR(box.getBottom(), 29.995f, kTolerance);
    EXPECT_EQ(box.getVelocity(1), 0.0f);
    EXPECT_TRUE(box.isLanded());
    // From rest at y 27 to the contact at 29.495 under 200 cells/s²: v² = 2 × 200 × 2.495.
    const float impact = std::sqrt(2.0f * 200.0f * 2.495f);
    // That is the root of 998, about 31.59. The landing has already set the velocity to 0, so the
    // impact speed is what keeps this value.
    EXPECT_NEAR(box.getImpactSpeed(1), impact, 0.01f);
    EXPECT_TRUE(box.getLastContact(1).hit);
    // The normal points away from the surface: -1 is up, off a floor.
    EXPECT_EQ(box.getLastContact(1).normal, -1.0f);
    ASSERT_EQ(object.landingSpeeds.size(), 1u);
    EXPECT_NEAR(object.landingSpeeds[0], impact, 0.01f);
    // A step of no time, so the update adds no motion before the messages are read.
    Server::getInstance().update(0.0f);
    const std::vector<const HardLandingPacket*> packets =
        hardLandings(Server::getInstance().getOutgoingMessages(true));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_NEAR(packets[0]->force, impact, 0.01f);
    EXPECT_EQ(packets[0]->tileKind, 1);
    EXPECT_NEAR(packets[0]->position.x, 5.5f, kTolerance);
    // The packet gives the point under the feet: the centre in x, the bottom edge in y.
    EXPECT_NEAR(packets[0]->position.y, 29.995f, kTolerance);
    EXPECT_EQ(packets[0]->gravitySign, 1.0f);
    EXPECT_EQ(packets[0]->runtimeId, uint32_t(object.getRuntimeId()));
    // Standing, it stays: each frame's sweep ends on the floor again.
    box.update(kFrame);
    EXPECT_TRUE(box.isGrounded());
    EXPECT_NEAR(box.getBottom(), 29.995f, kTolerance);
}

TEST(PhysicsBox, BounceSendsTheBoxBackUnlessTheReboundIsSlow)
{
    const struct
    {
        float bounce;
        float speed;
        // The rebound is the speed times the bounce, and one of 0.5 or less is dropped: 0.5 × 1.0
        // = 0.5 stops the box, while 0.5 × 1.2 = 0.6 sends it back at -0.6.
        float after;
    } cases[] = {
        {0.5f, 0.9f, 0.0f},  {0.5f, 10.0f, -5.0f}, {0.5f, 1.0f, 0.0f},
        {0.5f, 1.2f, -0.6f}, {0.0f, 10.0f, 0.0f},  {1.0f, 10.0f, -10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bounce " << c.bounce << " at " << c.speed);
        FloorLevel level;
        BoxObject object(level.grid.level(), Vector2(5.5f, 29.4f), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        // Without gravity the box arrives at exactly the speed it was given.
        box.disableGravity();
        box.setBounce(c.bounce);
        box.setVelocity(1, c.speed);
        // The box starts 0.1 above the floor, and even the slowest case covers 0.45 cells in half
        // a second, so one step is enough for a hit.
        box.update(0.5f);
        ASSERT_TRUE(box.getLastContact(1).hit);
        EXPECT_NEAR(box.getImpactSpeed(1), c.speed, kTolerance);
        EXPECT_NEAR(box.getVelocity(1), c.after, kTolerance);
    }
}

TEST(PhysicsBox, FrictionOfTheGroundOrTheAirScalesTheHorizontalSpeedPerSixtiethOfASecond)
{
    const struct
    {
        const char* name;
        bool grounded;
        float ground;
        float air;
        float dt;
        // The speed is multiplied by the friction to the power of dt × 60: over a thirtieth of a
        // second 10 × 0.9 × 0.9 = 8.1, over a sixtieth 10 × 0.9 = 9.
        float after;
    } cases[] = {
        {"air friction in the air", false, 1.0f, 0.9f, 1.0f / 30.0f, 8.1f},
        {"ground friction does nothing in the air", false, 0.9f, 1.0f, 1.0f / 30.0f, 10.0f},
        {"ground friction on the ground", true, 0.9f, 1.0f, 1.0f / 30.0f, 8.1f},
        {"air friction does nothing on the ground", true, 1.0f, 0.9f, 1.0f / 30.0f, 10.0f},
        {"one sixtieth", false, 1.0f, 0.9f, 1.0f / 60.0f, 9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloorLevel level;
        // 29.495 is the centre of a box at rest on the floor, so the grounded cases need hardly
        // any fall.
        BoxObject object(level.grid.level(), Vector2(5.5f, c.grounded ? 29.495f : 10.0f),
                         Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        if (c.grounded) {
            ASSERT_TRUE(fallUntilGrounded(box));
        } else {
            box.disableGravity();
        }
        // Index 0 is the friction on the ground, index 1 the friction in the air.
        box.setFriction(0, c.ground);
        box.setFriction(1, c.air);
        // Set after the landing, so the frames spent falling do not scale it.
        box.setVelocity(0, 10.0f);
        box.update(c.dt);
        EXPECT_NEAR(box.getVelocity(0), c.after, kTolerance);
    }
}

TEST(PhysicsBox, OnTheMirroredSideGravityPullsUpAndTheCeilingIsTheFloor)
{
    ServerWorld world;
    GridLevel grid(16, 40);
    // Side value 0 is the mirrored side, where gravity pulls towards smaller y.
    grid.fillSide(0, 0, 16, 40, 0);
    grid.fillKind(0, 0, 16, 2, 1);
    BoxObject object(grid.level(), Vector2(5.5f, 6.0f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    EXPECT_EQ(box.getGravitySign(), -1.0f);
    EXPECT_FLOAT_EQ(box.getAcceleration(1), -200.0f);
    // Feet and head follow gravity, so here the top edge is the one that lands.
    EXPECT_EQ(box.getFeetEdge(), box.getTop());
    EXPECT_EQ(box.getHeadEdge(), box.getBottom());
    EXPECT_TRUE(box.isFloorNormal(1.0f));
    EXPECT_TRUE(box.isCeilingNormal(-1.0f));
    ASSERT_TRUE(fallUntilGrounded(box));
    // The ceiling fills rows 0 and 1, so its face is at y 2 and the gap is added below it.
    EXPECT_NEAR(box.getTop(), 2.005f, kTolerance);
    EXPECT_EQ(box.getLastContact(1).normal, 1.0f);
    EXPECT_TRUE(box.isLanded());
    // Meeting the ceiling counts as a landing here, so no bump is reported.
    EXPECT_EQ(object.reports, (std::vector<std::string>{"landing"}));
}

TEST(PhysicsBox, AGravityLeakOnTheNormalSideWeakensAndTurnsGravity)
{
    ServerWorld world;
    GridLevel grid(16, 16);
    // The leak covers cells 4 to 7 both ways, and the box, from 5 to 6, lies wholly inside it.
    grid.addLeak(Rectanglei(4, 4, 4, 4));
    BoxObject object(grid.level(), Vector2(5.5f, 5.5f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    EXPECT_TRUE(box.isInGravityLeak());
    // Inside a leak the region reads as the opposite side, while the stored value keeps the side
    // the level was given.
    EXPECT_EQ(box.getRegionValue(), 0);
    EXPECT_EQ(box.getStoredRegionValue(), 1);
    box.update(kFrame);
    // The leak turns the pull round and leaves 0.6 of it: 200 becomes -120.
    EXPECT_FLOAT_EQ(box.getAcceleration(1), -200.0f * 0.6f);
    EXPECT_LT(box.getVelocity(1), 0.0f);
}

TEST(PhysicsBox, SetPositionRestartsTheMotionAtRestUnderTheSideThereOrKeepsItsOwnAcceleration)
{
    ServerWorld world;
    GridLevel grid(16, 16);
    // Rows 8 to 15 are mirrored, so moving from y 4.5 to y 12.5 changes sides.
    grid.fillSide(0, 8, 16, 16, 0);
    BoxObject object(grid.level(), Vector2(5.5f, 4.5f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    box.setTerminalVelocity(150.0f);
    box.setVelocity(Vector2(3.0f, 4.0f));
    box.setPosition(5.5f, 12.5f);
    EXPECT_EQ(box.getVelocity(), Vector2(0.0f, 0.0f));
    // Taken from the side at the new place; the terminal speed set before the move survives.
    EXPECT_EQ(box.getAcceleration(1), -200.0f);
    EXPECT_EQ(box.getMaxSpeedY(), 150.0f);
    EXPECT_EQ(box.getPosition(), Vector2(5.5f, 12.5f));
    // An acceleration of its own also switches gravity off, so the next setPosition keeps 7
    // although the new place is on the normal side.
    box.overrideAccelerationY(7.0f);
    box.setTerminalVelocity(90.0f);
    box.setVelocity(1, 2.0f);
    box.setPosition(6.5f, 3.5f);
    EXPECT_FALSE(box.isGravityEnabled());
    EXPECT_EQ(box.getVelocity(1), 0.0f);
    EXPECT_EQ(box.getAcceleration(1), 7.0f);
    EXPECT_EQ(box.getMaxSpeedY(), 90.0f);
    // Placed inside a wall it is pushed out.
    grid.fillKind(0, 2, 16, 4, 1);
    box.setPosition(6.5f, 3.2f);
    // The wall fills rows 2 and 3, and the box leaves it through the upper face: 2 - 0.005.
    EXPECT_NEAR(box.getBottom(), 1.995f, kTolerance);
}

TEST(PhysicsBox, MoveByIntoAWallMovesTheMotionOnlyAsFarAsTheBoxWentAndKeepsTheVelocity)
{
    FloorLevel level;
    BoxObject object(level.grid.level(), Vector2(17.5f, 10.0f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    box.disableGravity();
    box.setVelocity(0, 12.0f);
    const AxisContact contact = box.moveX(5.0f);
    EXPECT_TRUE(contact.hit);
    // The right edge starts at 18 and the wall at 20, so only 1.995 of the 5 cells asked for are
    // covered.
    EXPECT_NEAR(contact.moved, 1.995f, kTolerance);
    EXPECT_NEAR(box.getRight(), 19.995f, kTolerance);
    EXPECT_EQ(box.getVelocity(0), 12.0f);
    // The motion went with the box: a step of no time leaves it where it is.
    box.update(0.0f);
    EXPECT_NEAR(box.getRight(), 19.995f, kTolerance);
    EXPECT_FALSE(box.getLastContact(0).hit);
    // moveTo takes a target coordinate on the axis, where moveX takes a distance.
    const AxisContact back = box.moveTo(0, 10.0f);
    EXPECT_FALSE(back.hit);
    EXPECT_NEAR(box.getPosition().x, 10.0f, kTolerance);
}

TEST(PhysicsBox, AnXHitAfterALandingReportsThatLandingsImpactSpeedAgain)
{
    FloorLevel level;
    BoxObject object(level.grid.level(), Vector2(18.5f, 26.0f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    ASSERT_TRUE(fallUntilGrounded(box));
    ASSERT_EQ(object.landingSpeeds.size(), 1u);
    const float landing = object.landingSpeeds[0];
    // That is 2 cells in one frame, more than the gap of about 1 to the wall, so the next step
    // must hit it.
    box.setVelocity(0, 120.0f);
    box.update(kFrame);
    ASSERT_TRUE(box.getLastContact(0).hit);
    ASSERT_GE(object.landingSpeeds.size(), 2u);
    // The owner is told the speed of the earlier fall even though the contact is sideways; the
    // sideways speed is found in getImpactSpeed(0).
    EXPECT_EQ(object.landingSpeeds[1], landing);
    EXPECT_EQ(box.getImpactSpeed(0), 120.0f);
}

TEST(PhysicsBox, AHeadBumpIsToldAndOnlyAFastOneMakesAMessage)
{
    const struct
    {
        float speed;
        // The limit is exclusive: 40 sends nothing, 41 sends a message.
        bool message;
    } cases[] = {{50.0f, true}, {40.0f, false}, {41.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        ServerWorld world;
        GridLevel grid(16, 16);
        grid.fillKind(0, 0, 16, 2, 1);
        BoxObject object(grid.level(), Vector2(5.5f, 3.0f), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        box.disableGravity();
        box.setVelocity(1, -c.speed);
        box.update(0.5f);
        // The owner hears of the landing first and of the bump second, at slow speeds too; only
        // the packet depends on the speed.
        ASSERT_EQ(object.reports, (std::vector<std::string>{"landing", "bumped"}));
        EXPECT_NEAR(object.lastSpeed, c.speed, kTolerance);
        // A ceiling contact ends the sweep but does not ground the box.
        EXPECT_TRUE(box.isAirborne());
        Server::getInstance().update(0.0f);
        std::vector<NetworkMessage*> bumps;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            if (message->getType() == MessageType::Bumped) {
                bumps.push_back(message);
            }
        }
        ASSERT_EQ(bumps.size(), c.message ? 1u : 0u);
        if (c.message) {
            const auto* bump = static_cast<const BumpedPacket*>(bumps[0]);
            // The packet gives the head edge, just below the ceiling's face at y 2.
            EXPECT_NEAR(bump->position.y, 2.005f, kTolerance);
            EXPECT_NEAR(bump->force, c.speed, kTolerance);
        }
    }
}

} // namespace
