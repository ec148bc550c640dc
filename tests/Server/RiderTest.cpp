#include "Server/Rider.h"

#include "BoxTestObjects.h"
#include "GridLevel.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"

#include "Networking/CharacterEventPackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTolerance = 1e-3f;

// The runtime ids the LandedUponPackets sent since the last call name, in order.
std::vector<uint32_t> landedUpon()
{
    std::vector<uint32_t> ids;
    for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        if (message->getType() == MessageType::LandedUpon) {
            ids.push_back(static_cast<const LandedUponPacket*>(message)->runtimeId);
        }
    }
    Server::getInstance().clearOutgoingMessages();
    return ids;
}

// An open level whose rows from 20 down lie on the mirrored side, with a platform of 6 × 1 cells that
// floats (no gravity, not pushed) at row 10 on the normal side or row 30 on the mirrored side, and a
// rider of 1 × 1 cells just above its face, on the side its gravity pulls it to. The rider is added
// to the world before the platform, so only the riding puts the platform first.
struct RidingScene
{
    explicit RidingScene(bool mirrored = false) : grid(64, 40), mirrored(mirrored)
    {
        grid.fillSide(0, 20, 64, 40, 0);
        const float y = mirrored ? 30.0f : 10.0f;
        const float sign = mirrored ? -1.0f : 1.0f;
        rider = joinWorld(
            std::make_unique<TestRider>(grid.level(), Vector2(20.0f, y - sign * 1.01f), Vector2(1.0f, 1.0f)));
        rider->physics().setMass(2.5f);
        platform =
            addToWorld(std::make_unique<BoxObject>(grid.level(), Vector2(20.0f, y), Vector2(6.0f, 1.0f)));
        platform->physics().disableGravity();
        platform->physics().setImmovable(true);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            world.frame(kFrame);
        }
    }
    // Until the rider rides the platform (at most a second), then the platform moves at the velocity.
    void ride(Vector2 platformVelocity = Vector2())
    {
        for (int i = 0; i < 60 && rider->getRidden() != platform; ++i) {
            world.frame(kFrame);
        }
        ASSERT_EQ(rider->getRidden(), platform);
        platform->physics().setVelocity(platformVelocity);
        frames(2);
    }

    ServerWorld world;
    GridLevel grid;
    bool mirrored;
    TestRider* rider;
    BoxObject* platform;
};

TEST(Rider, SendsOneLandedUponPacketForEachObjectItLandsOn)
{
    RidingScene scene;
    BoxObject* second = addToWorld(
        std::make_unique<BoxObject>(scene.grid.level(), Vector2(40.0f, 10.0f), Vector2(6.0f, 1.0f)));
    second->physics().disableGravity();
    second->physics().setImmovable(true);
    scene.ride();
    scene.frames(30);
    EXPECT_EQ(landedUpon(), std::vector<uint32_t>{uint32_t(scene.platform->getRuntimeId())});
    EXPECT_EQ(scene.platform->getRiders(), std::vector<ServerObject*>{scene.rider});

    scene.rider->physics().setPosition(40.0f, 10.0f - 1.01f);
    scene.frames(30);
    EXPECT_EQ(scene.rider->getRidden(), second);
    EXPECT_EQ(landedUpon(), std::vector<uint32_t>{uint32_t(second->getRuntimeId())});
    EXPECT_TRUE(scene.platform->getRiders().empty());
    EXPECT_EQ(second->getRiders(), std::vector<ServerObject*>{scene.rider});
}

TEST(Rider, IsCarriedInTheSameFrameAfterItsCarrierMoved)
{
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored side" : "normal side");
        RidingScene scene(mirrored);
        scene.ride(Vector2(180.0f, 0.0f));
        const std::vector<ServerObject*>& order = Server::getInstance().getCollection()->getObjects();
        EXPECT_LT(std::find(order.begin(), order.end(), scene.platform),
                  std::find(order.begin(), order.end(), scene.rider));
        for (int frame = 0; frame < 10; ++frame) {
            const float riderX = scene.rider->physics().getPosition().x;
            const float platformX = scene.platform->physics().getPosition().x;
            scene.frames(1);
            EXPECT_NEAR(scene.platform->physics().getPosition().x - platformX, 3.0f, kTolerance);
            EXPECT_NEAR(scene.rider->physics().getPosition().x - riderX, 3.0f, kTolerance);
            EXPECT_NEAR(scene.rider->physics().getPosition().x - scene.platform->physics().getPosition().x,
                        0.0f, 0.01f);
        }
        EXPECT_TRUE(scene.rider->isRiding());
    }
}

struct WalkOffCase
{
    const char* name;
    bool mirrored;
    Vector2 own;
    Vector2 carrier;
    Vector2 expected;
};

// The carrier's velocity scaled by 0.5 and 0.4 joins the rider's; falling away along the gravity is
// held to the carrier's own fall on the normal side only.
TEST(Rider, WalkingOffAddsPartOfTheCarriersVelocity)
{
    const WalkOffCase cases[] = {
        {"rising carrier", false, {2.0f, -1.0f}, {4.0f, -10.0f}, {4.0f, -5.0f}},
        {"sinking carrier, fall limited", false, {2.0f, 5.0f}, {-4.0f, 2.0f}, {0.0f, 2.0f}},
        {"sinking carrier, slower fall kept", false, {0.0f, 1.0f}, {0.0f, 10.0f}, {0.0f, 5.0f}},
        {"mirrored, rising carrier", true, {2.0f, 1.0f}, {4.0f, 10.0f}, {4.0f, 5.0f}},
        {"mirrored, no fall limit", true, {2.0f, -5.0f}, {-4.0f, -2.0f}, {0.0f, -5.8f}},
    };
    for (const WalkOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        RidingScene scene(c.mirrored);
        scene.ride();
        // A frame in which no contact puts the rider on the carrier again.
        scene.platform->physics().teleport(40.0f, c.mirrored ? 30.0f : 10.0f);
        scene.frames(1);
        scene.rider->physics().setVelocity(c.own);
        scene.platform->physics().setVelocity(c.carrier);
        scene.rider->updateRiding();
        EXPECT_NEAR(scene.rider->physics().getVelocity(0), c.expected.x, kTolerance);
        EXPECT_NEAR(scene.rider->physics().getVelocity(1), c.expected.y, kTolerance);
        EXPECT_FALSE(scene.rider->isRiding());
        EXPECT_TRUE(scene.platform->getRiders().empty());
        EXPECT_FALSE(scene.platform->isServerStateLocked());
    }
}

TEST(Rider, LeavingInsideAGravityLeakLocksTheCarrierInsteadOfInheriting)
{
    RidingScene scene;
    scene.ride(Vector2(4.0f, 0.0f));
    scene.grid.addLeak(Rectanglei(0, 0, 64, 20));
    scene.frames(1);
    scene.rider->physics().setVelocity(Vector2(1.0f, -3.0f));
    scene.rider->updateRiding();
    EXPECT_NEAR(scene.rider->physics().getVelocity(0), 1.0f, kTolerance);
    EXPECT_NEAR(scene.rider->physics().getVelocity(1), -3.0f, kTolerance);
    EXPECT_TRUE(scene.platform->isServerStateLocked());
    EXPECT_FALSE(scene.rider->isRiding());
}

TEST(Rider, ATeamJumpKeepsADecayingShareOfTheCarriersSpeedUntilItLands)
{
    RidingScene scene;
    scene.ride(Vector2(6.0f, -5.0f));
    scene.rider->physics().setVelocity(1, -30.0f);
    scene.rider->jumpOff();
    EXPECT_FALSE(scene.rider->isRiding());
    EXPECT_TRUE(scene.platform->getRiders().empty());
    EXPECT_NEAR(scene.rider->getExtraVelocityX(), 3.0f, kTolerance);
    EXPECT_NEAR(scene.rider->physics().getVelocity(1), -32.0f, kTolerance);
    // The jump lifted the box off the carrier before the next frame.
    scene.rider->physics().update(kFrame);
    ASSERT_TRUE(scene.rider->physics().isAirborne());
    float expected = 3.0f;
    int frames = 0;
    while (scene.rider->physics().isAirborne() && frames < 120) {
        const float x = scene.rider->physics().getPosition().x;
        scene.frames(1);
        ++frames;
        if (scene.rider->physics().isAirborne()) {
            expected *= 0.975f;
            EXPECT_NEAR(scene.rider->getExtraVelocityX(), expected, kTolerance) << "frame " << frames;
            EXPECT_GT(scene.rider->physics().getPosition().x, x);
        }
    }
    ASSERT_LT(frames, 120);
    EXPECT_LT(expected, 3.0f * 0.9f);
    // Down on the carrier again: the next step drops what was left.
    scene.frames(1);
    EXPECT_FLOAT_EQ(scene.rider->getExtraVelocityX(), 0.0f);
}

TEST(Rider, TwoObjectsNeverRideEachOther)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    TestRider* above =
        joinWorld(std::make_unique<TestRider>(grid.level(), Vector2(10.0f, 10.0f), Vector2(1.0f, 1.0f)));
    TestRider* below =
        joinWorld(std::make_unique<TestRider>(grid.level(), Vector2(30.0f, 10.0f), Vector2(1.0f, 1.0f)));
    above->landUpon(below);
    below->standOn(above, false);
    world.frame(0.0f);
    EXPECT_EQ(landedUpon(), std::vector<uint32_t>{uint32_t(below->getRuntimeId())});
    EXPECT_EQ(above->getRidden(), below);
    EXPECT_EQ(below->getRidden(), nullptr);
    EXPECT_TRUE(above->getRiders().empty());
    EXPECT_EQ(below->getRiders(), std::vector<ServerObject*>{above});
}

TEST(Rider, ALaunchEndsRiding)
{
    RidingScene scene;
    scene.ride();
    PhysicsBox::launchStack(scene.platform, -400.0f, true);
    EXPECT_FALSE(scene.rider->isRiding());
    EXPECT_TRUE(scene.platform->getRiders().empty());
    EXPECT_LT(scene.rider->physics().getVelocity(1), 0.0f);
    scene.frames(1);
    bool launched = false;
    for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        launched = launched || message->getType() == MessageType::LaunchedFromTiktak;
    }
    EXPECT_TRUE(launched);
}

// A carrier that wraps from the chunk's bottom to its top takes its rider along, on its face.
TEST(Rider, AWarpCarriesTheRiders)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    grid.setChunkRows(5, 38);
    TestRider* carrier =
        joinWorld(std::make_unique<TestRider>(grid.level(), Vector2(20.0f, 15.0f), Vector2(4.0f, 2.0f)));
    carrier->physics().disableGravity();
    carrier->physics().setImmovable(true);
    carrier->physics().setVelocity(Vector2(0.0f, 30.0f));
    TestRider* rider =
        joinWorld(std::make_unique<TestRider>(grid.level(), Vector2(19.0f, 13.49f), Vector2(1.0f, 1.0f)));
    for (int i = 0; i < 30 && rider->getRidden() != carrier; ++i) {
        world.frame(kFrame);
    }
    ASSERT_EQ(rider->getRidden(), carrier);
    bool wrapped = false;
    for (int i = 0; i < 60 && !wrapped; ++i) {
        world.frame(kFrame);
        wrapped = carrier->physics().getPosition().y < 10.0f;
    }
    ASSERT_TRUE(wrapped);
    EXPECT_NEAR(rider->physics().getPosition().x, carrier->physics().getPosition().x, 0.01f);
    EXPECT_NEAR(rider->physics().getBottom(), carrier->physics().getTop(), 0.05f);
    world.frame(kFrame);
    EXPECT_EQ(rider->getRidden(), carrier);
    EXPECT_NEAR(rider->physics().getBottom(), carrier->physics().getTop(), 0.05f);
}

// While it rides, the rider's mass is set aside during each contact and given back at its end.
TEST(Rider, TheMassSetAsideDuringAContactComesBack)
{
    RidingScene scene;
    scene.ride();
    scene.rider->massesInContact.clear();
    scene.frames(5);
    ASSERT_FALSE(scene.rider->massesInContact.empty());
    for (float mass : scene.rider->massesInContact) {
        EXPECT_FLOAT_EQ(mass, 1e-6f);
    }
    EXPECT_FLOAT_EQ(scene.rider->physics().getMass(), 2.5f);
}

// The first landing on a carrier that is not standing anywhere keeps the fall and the mass.
TEST(Rider, TheFirstLandingOnAFloatingCarrierKeepsTheMass)
{
    RidingScene scene;
    for (int i = 0; i < 60 && scene.rider->getRidden() == nullptr; ++i) {
        scene.frames(1);
    }
    ASSERT_EQ(scene.rider->getRidden(), scene.platform);
    ASSERT_FALSE(scene.rider->massesInContact.empty());
    EXPECT_FLOAT_EQ(scene.rider->massesInContact.back(), 2.5f);
}

TEST(Rider, ACarrierThatLeftTheWorldEndsRidingWithoutInheriting)
{
    RidingScene scene;
    scene.ride(Vector2(50.0f, 0.0f));
    Server::getInstance().getCollection()->remove(scene.platform);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_FALSE(scene.rider->isRiding());
    scene.rider->physics().setVelocity(Vector2(1.0f, 0.0f));
    scene.rider->updateRiding();
    EXPECT_NEAR(scene.rider->physics().getVelocity(0), 1.0f, kTolerance);
}

} // namespace
