/*
 * Tests how a box moves between the normal side (1) and the mirrored side (0) of a level, and how
 * tiktaks pass the force of a landing on to what stands on their far face. The passage tests put a
 * box just short of a line, run one frame and compare its speed, position and reports with values
 * worked out by hand. The tiktak tests follow a force from the landing, down through stacked
 * boxes, into a TikTakPacket, and separately from launchFromTikTak into the boxes beyond.
 * BoxObject records what its box reports, and packets are read from the server's outgoing list.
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
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTolerance = 1e-3f;

// A 16 × 40 level split at y = 20: the upper rows on one side, the lower rows on the other, with a
// band of gate cells of the given kind on rows 19 and 20 (none for kind 0) whose split rectangle has
// its centre line at y = 20.
void buildHorizontalSplit(GridLevel& grid, int upperSide, int gateKind)
{
    // The fill calls take a start and an exclusive end, so this covers rows 0 to 19.
    grid.fillSide(0, 0, 16, 20, upperSide);
    grid.fillSide(0, 20, 16, 40, 1 - upperSide);
    if (gateKind != 0) {
        grid.fillKind(0, 19, 16, 21, gateKind);
        // Rectanglei takes a position and a size, unlike the fill calls: y 19 with height 2 is
        // rows 19 and 20, with the centre at 20.
        grid.addSplitRect(Rectanglei(0, 19, 16, 2));
    }
}

TEST(SplitPassage, AVerticalPassageKeepsAtLeastTheWarpSpeedTheNaturalWay)
{
    // Falling from y 19.7 with u cells/s under 200 cells/s², the box reaches the line at 20 with
    // √(u² + 120).
    const struct
    {
        const char* name;
        int upperSide;
        float speed;
        bool landed;
        bool flow;
        float after;
        float acceleration;
    } cases[] = {
        {"down into the mirrored side", 1, 30.0f, false, false, 65.0f, -200.0f},
        {"in flow mode", 1, 30.0f, false, true, 80.0f, -200.0f},
        {"faster than the minimum", 1, 100.0f, false, false, std::sqrt(10120.0f), -200.0f},
        // A standing box gets the speed to rise one cell more: v² + 2 × 200 × 1.
        {"landed, nudged", 1, 100.0f, true, false, std::sqrt(10520.0f), -200.0f},
        // Down into the normal side is against the natural way: no minimum.
        {"against the natural way", 0, 30.0f, false, false, std::sqrt(1020.0f), 200.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        FlowState flow(c.flow);
        GridLevel grid(16, 40);
        buildHorizontalSplit(grid, c.upperSide, 4);
        BoxObject object(grid.level(), Vector2(5.5f, 19.7f), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        // Here the box starts on the mirrored side, where gravity points up, so downward gravity
        // is set by hand to make it fall to the line.
        if (c.upperSide == 0) {
            box.setGravity(200.0f);
            box.overrideAccelerationY(200.0f);
        }
        box.setVelocity(1, c.speed);
        if (c.landed) {
            box.land();
        }
        box.update(kFrame);
        ASSERT_EQ(object.reports, (std::vector<std::string>{"crossed"}));
        EXPECT_EQ(object.lastAxis, 1);
        EXPECT_FLOAT_EQ(object.lastY, 20.0f);
        EXPECT_FLOAT_EQ(object.lastX, 5.5f);
        EXPECT_EQ(object.lastKind, 4);
        EXPECT_NEAR(box.getVelocity(1), c.after, 0.01f);
        EXPECT_EQ(box.getAcceleration(1), c.acceleration);
        // The box is left 0.001 beyond the line and the rest of the frame is not travelled, so the
        // next update starts on the new side.
        EXPECT_NEAR(box.getPosition().y, 20.001f, 1e-5f);
        EXPECT_FALSE(box.isLanded());
    }
}

TEST(SplitPassage, ChangingSidesWithoutAGateBetweenReportsNothing)
{
    ServerWorld world;
    GridLevel grid(16, 40);
    buildHorizontalSplit(grid, 1, 0);
    BoxObject object(grid.level(), Vector2(5.5f, 19.7f), Vector2(1.0f, 1.0f));
    PhysicsBox& box = object.physics();
    box.setVelocity(1, 30.0f);
    box.update(kFrame);
    // The box did change to the mirrored side; only the report and the minimum speed depend on the
    // gate.
    EXPECT_EQ(box.getStoredRegionValue(), 0);
    EXPECT_TRUE(object.reports.empty());
    // A plain frame of falling: 30 + 200 / 60 ≈ 33.3, still under the gravity of the side it left.
    EXPECT_NEAR(box.getVelocity(1), 30.0f + 200.0f * kFrame, kTolerance);
}

TEST(SplitPassage, AHorizontalPassageIsReportedAtTheBandsCentreLine)
{
    ServerWorld world;
    GridLevel grid(16, 16);
    // The sides meet at column 9, which is also the middle of the two gate columns 8 and 9.
    grid.fillSide(9, 0, 16, 16, 0);
    grid.fillKind(8, 0, 10, 16, 4);
    grid.addSplitRect(Rectanglei(8, 0, 2, 16));
    BoxObject object(grid.level(), Vector2(8.8f, 5.5f), Vector2(0.5f, 0.5f));
    PhysicsBox& box = object.physics();
    box.disableGravity();
    // One frame moves the box from 8.8 to 9.3, across the line, and the report must give 9.0
    // rather than where the box ends.
    box.setVelocity(0, 30.0f);
    box.update(kFrame);
    ASSERT_EQ(object.reports, (std::vector<std::string>{"crossed"}));
    EXPECT_EQ(object.lastAxis, 0);
    EXPECT_FLOAT_EQ(object.lastX, 9.0f);
    EXPECT_FLOAT_EQ(object.lastY, 5.5f);
    EXPECT_EQ(object.lastKind, 4);
    // Sideways there is no minimum speed: 30 stays 30, where the vertical passage would raise it
    // to 65.
    EXPECT_EQ(box.getVelocity(0), 30.0f);
}

TEST(SplitPassage, BoxesWrapAtTheirChunksEndsButNotInsideAGravityLeak)
{
    // The chunk covers rows 2 to 30 and a frame moves the box 0.5 cells. From 29.8 it would reach
    // 30.3, past the end, so it comes out at 2; going up from 2.2 it would reach 1.7 and comes out
    // at 30. Inside a leak it simply goes on to 30.3.
    const struct
    {
        const char* name;
        int side;
        float y;
        float speed;
        bool leak;
        float after;
    } cases[] = {
        {"up past the top on the mirrored side", 0, 2.2f, -30.0f, false, 30.0f},
        {"down past the bottom on the normal side", 1, 29.8f, 30.0f, false, 2.0f},
        {"inside the chunk", 1, 20.0f, 30.0f, false, 20.5f},
        {"past the bottom inside a leak", 1, 29.8f, 30.0f, true, 30.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(16, 40);
        grid.fillSide(0, 0, 16, 40, c.side);
        grid.setChunkRows(2, 30);
        if (c.leak) {
            grid.addLeak(Rectanglei(0, 0, 16, 40));
        }
        BoxObject object(grid.level(), Vector2(5.5f, c.y), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        box.disableGravity();
        box.setVelocity(1, c.speed);
        box.update(kFrame);
        EXPECT_NEAR(box.getPosition().y, c.after, kTolerance);
        EXPECT_EQ(box.getVelocity(1), c.speed);
        // Outside a leak, a box that ends anywhere but at y plus speed times frame must have
        // wrapped. The floats are compared exactly, so a new case that stays in the chunk needs
        // numbers that add up exactly, as 20 + 0.5 = 20.5 does.
        const bool wrapped = !c.leak && c.after != c.y + c.speed * kFrame;
        EXPECT_EQ(object.reports, wrapped ? std::vector<std::string>{"warped"} : std::vector<std::string>{});
    }
}

TEST(SplitPassage, AGroundedBoxInAVerticalBandIsPushedOutOfIt)
{
    // The gate fills column 8, with its centre at 8.5. A box at 8.3 has that centre on its right
    // and is pushed left; one at 9.2 spans 8.7 to 9.7, still overlaps the gate and is pushed
    // right. One frame at 100 cells/s² gives about 1.67 cells/s. At y 29.499 the box's bottom is
    // 0.001 above the floor, which counts as grounded.
    const struct
    {
        const char* name;
        float x;
        float y;
        float push;
    } cases[] = {
        {"gate to the right of the centre", 8.3f, 29.499f, -100.0f * kFrame},
        {"gate to the left of the centre", 9.2f, 29.499f, 100.0f * kFrame},
        {"airborne", 8.3f, 20.0f, 0.0f},
        {"no gate under the box", 4.5f, 29.499f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(16, 40);
        grid.fillKind(0, 30, 16, 32, 1);
        grid.fillKind(8, 0, 9, 30, 4);
        BoxObject object(grid.level(), Vector2(c.x, c.y), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        box.update(kFrame);
        EXPECT_NEAR(box.getVelocity(0), c.push, 1e-4f);
    }
}

// A 24 × 40 level: the normal side above row 22, the mirrored side from row 22 on, a tiktak of kind 3
// over columns 10 to 12 on rows 20 and 21, and a floor of kind 1 on row 35.
struct TikTakLevel
{
    TikTakLevel() : grid(24, 40)
    {
        grid.fillSide(0, 22, 24, 40, 0);
        grid.fillKind(10, 20, 13, 22, 3);
        grid.fillKind(0, 35, 24, 36, 1);
    }
    ServerWorld world;
    GridLevel grid;
};

// Gives the TikTak messages now in the server's outgoing list. The pointers are borrowed from that
// list, and nothing here empties it, so a test that triggers repeatedly has to clear it between
// calls.
std::vector<const TikTakPacket*> tikTakMessages()
{
    Server::getInstance().update(0.0f);
    std::vector<const TikTakPacket*> found;
    for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        if (message->getType() == MessageType::TikTak) {
            found.push_back(static_cast<const TikTakPacket*>(message));
        }
    }
    return found;
}

TEST(TikTak, ALandingTriggersTheTikTakWhenMassTimesSpeedReachesTheThreshold)
{
    // The products are 50, 60, 60 and 58, so the threshold lies above 58 and no higher than 60,
    // and mass counts as much as speed.
    const struct
    {
        float mass;
        float speed;
        bool triggers;
    } cases[] = {{1.0f, 50.0f, false}, {1.0f, 60.0f, true}, {2.0f, 30.0f, true}, {2.0f, 29.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mass " << c.mass << " at " << c.speed);
        TikTakLevel level;
        BoxObject object(level.grid.level(), Vector2(11.5f, 19.0f), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        box.setMass(c.mass);
        box.disableGravity();
        box.setVelocity(1, c.speed);
        box.update(0.1f);
        ASSERT_TRUE(box.getLastContact(1).hit);
        // Landing on a tiktak is never a hard landing.
        EXPECT_EQ(object.reports,
                  c.triggers ? std::vector<std::string>{"tiktak"} : std::vector<std::string>{});
        const std::vector<const TikTakPacket*> messages = tikTakMessages();
        ASSERT_EQ(messages.size(), c.triggers ? 1u : 0u);
        if (c.triggers) {
            EXPECT_FLOAT_EQ(messages[0]->force, c.mass * c.speed);
            // The run is given by the centres of its end columns, 10 and 12, and the y lies just
            // inside row 22, beyond the two tiktak rows. The launch tests below pass the same
            // three values to launchFromTikTak.
            EXPECT_EQ(messages[0]->leftX, 10.5f);
            EXPECT_EQ(messages[0]->rightX, 12.5f);
            EXPECT_NEAR(messages[0]->y, 22.495f, kTolerance);
            EXPECT_FALSE(messages[0]->landed);
            EXPECT_FALSE(messages[0]->isForLocalClient());
            EXPECT_EQ(object.lastForce, c.mass * c.speed);
            EXPECT_NEAR(object.lastY, 22.495f, kTolerance);
        }
    }
}

TEST(TikTak, TheRunUnderTheFeetEndsAtTheLastTikTakCellOrTheLevelsEdge)
{
    TikTakLevel level;
    level.grid.fillKind(0, 25, 3, 26, 3);
    // The box spans 10.5 to 11.5 and does not reach column 12, yet the run goes on to the end of
    // the tiktak.
    BoxObject object(level.grid.level(), Vector2(11.0f, 19.495f), Vector2(1.0f, 1.0f));
    float left = 0.0f;
    float right = 0.0f;
    ASSERT_TRUE(object.physics().findTikTakBelow(object.physics().getFeetEdge(), left, right));
    EXPECT_EQ(left, 10.5f);
    EXPECT_EQ(right, 12.5f);
    // A run that reaches the level's left edge ends at its first column.
    object.physics().teleport(1.5f, 24.4f);
    ASSERT_TRUE(object.physics().findTikTakBelow(25.9f, left, right));
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, 2.5f);
    object.physics().teleport(5.5f, 19.495f);
    EXPECT_FALSE(object.physics().findTikTakBelow(object.physics().getFeetEdge(), left, right));
}

// Boxes stacked on the tiktak, from the top down, each 0.001 above the next.
struct Stack
{
    explicit Stack(TikTakLevel& level, std::vector<Vector2> centres, Vector2 size = Vector2(1.0f, 1.0f))
    {
        for (const Vector2& centre : centres) {
            // The world owns the boxes; the pointers kept here are for looking at them, in the
            // order the centres were given.
            boxes.push_back(addToWorld(std::make_unique<BoxObject>(level.grid.level(), centre, size)));
        }
    }
    std::vector<BoxObject*> boxes;
};

TEST(TikTak, ALandingOnAStackReachesTheTikTakReducedOnceForEveryBoxItLeaves)
{
    TikTakLevel level;
    // c stands on the tiktak, b on c.
    Stack stack(level, {{11.5f, 18.494f}, {11.5f, 19.495f}});
    BoxObject* lander = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(11.5f, 16.0f), Vector2(1.0f, 1.0f)));
    lander->physics().disableGravity();
    lander->physics().setVelocity(1, 50.0f);
    lander->physics().landOn(stack.boxes[0]->physics());
    const std::vector<const TikTakPacket*> messages = tikTakMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Each of the two boxes under the lander passes on 0.8 of the force: 50 × 0.8 × 0.8 = 32. A
    // direct landing with 50 triggers nothing in the threshold test, but one passed down a stack
    // still sends its message.
    EXPECT_NEAR(messages[0]->force, 0.64f * 50.0f, 1e-3f);
    EXPECT_EQ(stack.boxes[1]->reports, (std::vector<std::string>{"tiktak"}));
    // Only the box that touches the tiktak reports it; the one above just hands the force on.
    EXPECT_TRUE(stack.boxes[0]->reports.empty());
}

TEST(TikTak, ABoxOfAPileTakesTheForceOnceWhereItsPathsMeet)
{
    TikTakLevel level;
    // top rests on two boxes side by side, both of which rest on one wide box on the tiktak.
    Stack pile(level, {{11.5f, 16.493f}, {11.0f, 17.494f}, {12.0f, 17.494f}});
    BoxObject* base = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(11.5f, 18.998f), Vector2(2.0f, 1.99f)));
    BoxObject* lander = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(11.5f, 14.0f), Vector2(1.0f, 1.0f)));
    // At full width the two middle boxes would meet at x 11.5; at 0.9 there is a gap of 0.1
    // between them, and both still lie under the top box and over the base.
    pile.boxes[1]->physics().setSize(Vector2(0.9f, 1.0f));
    pile.boxes[2]->physics().setSize(Vector2(0.9f, 1.0f));
    lander->physics().disableGravity();
    lander->physics().setVelocity(1, 100.0f);
    lander->physics().landOn(pile.boxes[0]->physics());
    const std::vector<const TikTakPacket*> messages = tikTakMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Three layers lie under the lander, so 100 × 0.8³ = 51.2. The base is reached through both
    // middle boxes but must neither add the two forces nor send two messages.
    EXPECT_NEAR(messages[0]->force, 0.512f * 100.0f, 1e-3f);
    EXPECT_EQ(base->reports, (std::vector<std::string>{"tiktak"}));
}

TEST(TikTak, ALaunchIsCappedAtTheTerminalVelocityBeforeTheNudge)
{
    // The speed is force over mass, 100 / 2 = 50, held between -170 and 170. The nudge for a
    // landed box comes after the cap, so it may exceed it: √(170² + 400) ≈ 171.2.
    const struct
    {
        float force;
        float mass;
        bool landed;
        float after;
    } cases[] = {
        {100.0f, 1.0f, false, 100.0f},   {400.0f, 1.0f, false, 170.0f},
        {-400.0f, 1.0f, false, -170.0f}, {400.0f, 1.0f, true, std::sqrt(170.0f * 170.0f + 400.0f)},
        {100.0f, 2.0f, false, 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.force << " on mass " << c.mass << (c.landed ? " landed" : ""));
        TikTakLevel level;
        BoxObject object(level.grid.level(), Vector2(5.5f, 10.0f), Vector2(1.0f, 1.0f));
        PhysicsBox& box = object.physics();
        box.setMass(c.mass);
        box.setTerminalVelocity(20.0f);
        box.land();
        box.launch(c.force, c.landed);
        EXPECT_NEAR(box.getVelocity(1), c.after, 0.01f);
        EXPECT_FALSE(box.isLanded());
        EXPECT_EQ(object.reports, (std::vector<std::string>{"launched"}));
        EXPECT_EQ(object.lastForce, c.force);
        Server::getInstance().update(0.0f);
        int launches = 0;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            launches += message->getType() == MessageType::LaunchedFromTiktak ? 1 : 0;
        }
        EXPECT_EQ(launches, 1);
        EXPECT_TRUE(object.isStateReliable());
    }
}

TEST(TikTak, WhatStandsOnTheFarFaceIsLaunchedAndARiderStackWithTheReducedForce)
{
    TikTakLevel level;
    // Under the tiktak on the mirrored side, standing on its lower face at y 22.
    BoxObject* alone = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(10.5f, 22.506f), Vector2(1.0f, 1.0f)));
    BoxObject* carrier = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(12.5f, 22.506f), Vector2(1.0f, 1.0f)));
    BoxObject* rider = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(12.5f, 24.0f), Vector2(1.0f, 1.0f)));
    BoxObject* away = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(5.5f, 22.506f), Vector2(1.0f, 1.0f)));
    BoxObject* triggerOnly = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(11.5f, 22.506f), Vector2(0.5f, 1.0f)));
    // This box stands within the run like the others, but its role lets it only trigger a tiktak,
    // so the launch must pass it by.
    triggerOnly->physics().setTikTakRole(PhysicsBox::kTriggersTikTak);
    carrier->physics().setMass(2.0f);
    carrier->addRider(rider);
    for (BoxObject* object : {alone, carrier, rider, away, triggerOnly}) {
        object->physics().disableGravity();
    }
    EXPECT_TRUE(PhysicsBox::launchFromTikTak(22.495f, 10.5f, 12.5f, 100.0f, false));
    EXPECT_NEAR(alone->physics().getVelocity(1), 100.0f, kTolerance);
    // A box that carries a rider stays where it is and hands the launch on to the rider.
    EXPECT_EQ(carrier->physics().getVelocity(1), 0.0f);
    // The rider was stood on the carrier's far edge first, then launched with 0.8² of the force.
    EXPECT_NEAR(rider->physics().getTop(), carrier->physics().getBottom() + 0.001f, kTolerance);
    EXPECT_NEAR(rider->physics().getVelocity(1), 64.0f, 0.01f);
    EXPECT_EQ(away->physics().getVelocity(1), 0.0f);
    EXPECT_EQ(triggerOnly->physics().getVelocity(1), 0.0f);
    // Nothing stands at y 30, so there is nothing to launch and the result is false.
    EXPECT_FALSE(PhysicsBox::launchFromTikTak(30.0f, 10.5f, 12.5f, 100.0f, false));
}

TEST(TikTak, RidersThatRideEachOtherInARingEndTheLaunchWhereTheyStood)
{
    TikTakLevel level;
    BoxObject* carrier = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(12.5f, 22.506f), Vector2(1.0f, 1.0f)));
    BoxObject* rider = addToWorld(
        std::make_unique<BoxObject>(level.grid.level(), Vector2(12.5f, 24.0f), Vector2(1.0f, 1.0f)));
    carrier->addRider(rider);
    // Closes the ring. Following riders without noticing a box already visited would never end;
    // here the launch is given up with both boxes unmoved, though it still returns true.
    rider->addRider(carrier);
    for (BoxObject* object : {carrier, rider}) {
        object->physics().disableGravity();
    }
    EXPECT_TRUE(PhysicsBox::launchFromTikTak(22.495f, 10.5f, 12.5f, 100.0f, false));
    EXPECT_EQ(carrier->physics().getPosition().y, 22.506f);
    EXPECT_EQ(rider->physics().getPosition().y, 24.0f);
    EXPECT_EQ(carrier->physics().getVelocity(1), 0.0f);
    EXPECT_EQ(rider->physics().getVelocity(1), 0.0f);
}

TEST(TikTak, TheSequenceByteWrapsAt256)
{
    TikTakLevel level;
    BoxObject object(level.grid.level(), Vector2(11.5f, 19.495f), Vector2(1.0f, 1.0f));
    object.answers = false;
    // The sequence need not start at 0, so later values are compared with the first one seen.
    std::optional<uint8_t> first;
    // Triggers 257 times, so that the last pass has i = 256 and must give the first value again.
    for (int i = 0; i <= 256; ++i) {
        object.physics().triggerTikTak(80.0f);
        const std::vector<const TikTakPacket*> messages = tikTakMessages();
        ASSERT_EQ(messages.size(), 1u);
        if (!first) {
            first = messages[0]->sequence;
        } else {
            EXPECT_EQ(messages[0]->sequence, uint8_t(*first + i));
        }
        // Without this the next pass would find the earlier message as well and the count of one
        // would fail.
        Server::getInstance().clearOutgoingMessages();
    }
}

} // namespace
