/*
 * Drives single diamonds through their life on a small level and checks them after each server
 * frame: launched round a source object, they spiral out, come free, are pulled by players,
 * bounce, and are collected or vanish. DiamondScene creates the diamonds under known runtime ids,
 * so that a test can still ask for one after it has been destroyed. Adding and removing objects
 * takes effect when the collection is flushed, which the helpers do before a frame runs. A diamond
 * notices a lost source only in its next frame, so the tests of the pull run one frame to free it
 * and another to see the pull.
 */
#include "Server/ServerDiamond.h"

#include "CollectableTestSupport.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Networking/ServerDiamondPacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The tests add this up beside serverFrame to know how much time has passed.
constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kDiamondBounceParticles = 11;
constexpr int32_t kDiamondDeathParticles = 10;

// A 64 × 40 level with its floor on row 30.
struct DiamondScene
{
    // The end column and end row are exclusive: 30 to 31 fills row 30 alone, so the top of the
    // floor is at y = 30.
    DiamondScene() : grid(64, 40) { grid.fillKind(0, 30, 64, 31, 1); }

    ServerDiamond* diamond(const Vector2& at, int32_t runtimeId = 900)
    {
        // The factory only queues the new diamond; the flush below brings it into play, so that
        // findObject and the next frame see it.
        ServerDiamond* made = Server::getInstance().getFactory()->createDiamond(grid.level(), at, runtimeId);
        Server::getInstance().getCollection()->flushPending();
        return made;
    }

    // A diamond launched round a floating object of the type, which is then removed, so the diamond
    // is free, launched and not collectable until the eruption time has passed.
    ServerDiamond* launchedFree(const Vector2& at, int32_t runtimeId = 900)
    {
        BoxObject* source = addToucher(grid.level(), at, 1);
        ServerDiamond* made = diamond(at, runtimeId);
        // The source has to be in place for the launch and goes afterwards. The diamond does not
        // learn of the removal here but in the next frame the test runs.
        made->launch(0.0f, 0.0f, ServerObjectHandle(source), 0.0f);
        Server::getInstance().getCollection()->remove(source);
        Server::getInstance().getCollection()->flushPending();
        return made;
    }

    bool alive(int32_t runtimeId) const { return Server::getInstance().findObject(runtimeId) != nullptr; }

    ServerWorld world;
    GridLevel grid;
};

int countOf(const std::vector<int32_t>& values, int32_t value)
{
    return int(std::count(values.begin(), values.end(), value));
}

TEST(ServerDiamond, SurvivesFiveShrinkingBouncesAndVanishesAtTheSixth)
{
    DiamondScene scene;
    scene.diamond(Vector2(32.0f, 27.0f));
    int bounces = 0;
    // The limit of 3600 frames, one minute, ends the test should the diamond never vanish.
    for (int frame = 0; frame < 60 * 60 && scene.alive(900); ++frame) {
        serverFrame(scene.world);
        const std::vector<int32_t> kinds = sentDeathKinds();
        // Each frame's effects are counted in that frame, since the messages read are those of the
        // latest one.
        bounces += countOf(kinds, kDiamondBounceParticles);
        if (!scene.alive(900)) {
            // Vanishing shows one death effect and sends no collection, so nobody is credited with
            // the diamond.
            EXPECT_EQ(countOf(kinds, kDiamondDeathParticles), 1);
            EXPECT_TRUE(sentMessages<DiamondCollectedPacket>().empty());
        }
    }
    EXPECT_FALSE(scene.alive(900));
    // The sixth landing still shows its bounce effect in the frame in which the diamond vanishes,
    // so six are counted for five survived bounces.
    EXPECT_EQ(bounces, 6);
}

struct BounceCase
{
    const char* name;
    Vector2 velocity;
    // Horizontal limit given to the box before the landing; the chasing case needs a high one so
    // that its speed of 40 is not held at 25.
    float speedLimitX;
    // Expected after the landing frame; NaN: as the box's own bounce left it.
    float vy;
    float vx;
};

// Each case drops a new diamond onto the floor and looks at the one landing frame. Vertically the
// box's own bounce stands unless it leaves the range between the two bounce limits. Horizontally a
// speed up to the start maximum is turned round, so 10 becomes -10, while a faster one keeps its
// direction and is multiplied by the bounce factor.
TEST(ServerDiamond, ALandingBoundsTheVerticalSpeedAndTurnsOrSlowsTheHorizontal)
{
    // NaN marks a case without a fixed result; it has to be found with isnan, because NaN does not
    // even equal itself.
    const float keep = std::nanf("");
    const BounceCase cases[] = {
        {"between the limits", {10.0f, 60.0f}, 25.0f, keep, -10.0f},
        {"below the lower limit", {10.0f, 5.0f}, 25.0f, -DIAMOND_MIN_BOUNCE_SPEED_Y, -10.0f},
        {"above the upper limit", {10.0f, 200.0f}, 25.0f, -DIAMOND_MAX_BOUNCE_SPEED_Y, -10.0f},
        {"x exactly at the start maximum", {DIAMOND_START_SPEED_X_MAX, 60.0f}, 25.0f, keep,
         -DIAMOND_START_SPEED_X_MAX},
        {"x beyond it while chasing", {40.0f, 60.0f}, 500.0f, keep, 40.0f * DIAMOND_SPEED_FACTOR_ON_BOUNCE},
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiamondScene scene;
        // Close enough to the floor at y = 30 that even the slowest case, 5 cells a second or
        // about 0.08 cells a frame, lands in the first frame.
        ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 28.4f));
        PhysicsBox& box = *diamond->getBox();
        box.setMaxSpeedX(c.speedLimitX);
        box.setVelocity(c.velocity);
        const float spin = diamond->getRotationSpeed();
        serverFrame(scene.world);
        ASSERT_EQ(countOf(sentDeathKinds(), kDiamondBounceParticles), 1);
        // Gravity changes the speed before the box meets the floor, so the expected bounce is
        // worked out from the speed at impact and not from the 60 that was set.
        const float ownBounce = -box.getImpactSpeed(1) * DIAMOND_BOUNCE_FACTOR;
        EXPECT_FLOAT_EQ(box.getVelocity(1), std::isnan(c.vy) ? ownBounce : c.vy);
        EXPECT_FLOAT_EQ(box.getVelocity(0), c.vx);
        EXPECT_FLOAT_EQ(diamond->getScale(), 1.0f - DIAMOND_SIZE_DECREASE_ON_BOUNCE);
        // The product is negative only if the spin has changed its sign; a spin of zero before or
        // after would fail too.
        EXPECT_LT(diamond->getRotationSpeed() * spin, 0.0f);
        EXPECT_EQ(sentSounds(), std::vector<uint32_t>{uint32_t(SoundEffect::DiamondBounce)});
    }
}

struct Start
{
    Vector2 velocity;
    float spin;
    float endVariance;
};

// Creates and launches a diamond in a scene of its own, so that the same runtime id can be used
// again by the next call. The shared generator is seeded first, which lets the caller show that
// its state has no influence on what the diamond draws.
Start startOf(int32_t runtimeId, uint32_t generatorBefore)
{
    DiamondScene scene;
    seedRandom(generatorBefore);
    BoxObject* source = addToucher(scene.grid.level(), Vector2(20.0f, 10.0f), 1);
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 10.0f), runtimeId);
    // Velocity and spin are read before the launch, as the eruption then takes over the movement;
    // the end variance is read after it.
    const Start start{diamond->getBox()->getVelocity(), diamond->getRotationSpeed(), 0.0f};
    diamond->launch(0.0f, 0.0f, ServerObjectHandle(source), 0.0f);
    return {start.velocity, start.spin, diamond->getEruptionEndVariance()};
}

TEST(ServerDiamond, TheSameRuntimeIdDrawsTheSameStartWhateverTheGeneratorHeld)
{
    const Start first = startOf(4321, 1);
    const Start second = startOf(4321, 987);
    EXPECT_EQ(first.velocity, second.velocity);
    // Compared exactly, not within a tolerance: the same id has to give the very same draw.
    EXPECT_EQ(first.spin, second.spin);
    EXPECT_EQ(first.endVariance, second.endVariance);
    const Start other = startOf(4322, 1);
    // One of the two may agree by chance, so only velocity and spin both being equal counts as a
    // failure.
    EXPECT_FALSE(other.velocity == first.velocity && other.spin == first.spin);
    // The diamond may start to either side, so the horizontal range applies to the amount alone.
    EXPECT_GE(std::fabs(first.velocity.x), DIAMOND_START_SPEED_X_MIN);
    EXPECT_LE(std::fabs(first.velocity.x), DIAMOND_START_SPEED_X_MAX);
    // Upwards, against the gravity pulling towards +y.
    EXPECT_LE(first.velocity.y, -DIAMOND_START_SPEED_Y_MIN);
    // With y growing downwards the range is mirrored: the fastest upward start is the smallest
    // value, -DIAMOND_START_SPEED_Y_MAX.
    EXPECT_GE(first.velocity.y, -DIAMOND_START_SPEED_Y_MAX);
}

TEST(ServerDiamond, ALaunchedDiamondIsNotCollectedDuringTheEruptionTimeEvenWhenOverlapped)
{
    DiamondScene scene;
    TouchingCharacter* pim = addCharacter(scene.grid.level(), Vector2(32.0f, 15.0f), 0, 30.0f);
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 15.0f));
    // The character is both the source and a possible collector, and it overlaps the diamond from
    // the start; only the eruption time holds the collection back.
    diamond->launch(0.0f, 0.0f, ServerObjectHandle(pim), 0.0f);
    float collectedAt = -1.0f;
    float time = 0.0f;
    for (int frame = 0; frame < 60 && collectedAt < 0.0f; ++frame) {
        serverFrame(scene.world);
        time += kFrame;
        const auto collected = sentMessages<DiamondCollectedPacket>();
        if (!collected.empty()) {
            collectedAt = time;
            ASSERT_EQ(collected.size(), 1u);
            EXPECT_EQ(collected[0]->startId, 900u);
            EXPECT_EQ(collected[0]->amount, 1);
            EXPECT_FALSE(collected[0]->isForLocalClient());
            EXPECT_EQ(sentSounds(), std::vector<uint32_t>{uint32_t(SoundEffect::DiamondCollect)});
        }
    }
    // Also fails if nothing was collected within the 60 frames, as collectedAt is then still -1.
    EXPECT_GE(collectedAt, DIAMOND_ERUPTION_TIME);
    // Time passes in whole frames, so the collection can come up to one frame late; the extra half
    // frame allows for rounding in the sum.
    EXPECT_LT(collectedAt, DIAMOND_ERUPTION_TIME + kFrame * 1.5f);
}

TEST(ServerDiamond, TheEruptionReleasesBetweenItsShortestAndLongestTimeWithTheSpiralsSpeed)
{
    // Several ids, because the id decides the end variance and with it the length of the eruption.
    for (int32_t id : {900, 901, 902, 903, 904, 905}) {
        SCOPED_TRACE(id);
        DiamondScene scene;
        BoxObject* source = addToucher(scene.grid.level(), Vector2(32.0f, 15.0f), 1);
        ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 15.0f), id);
        diamond->launch(0.3f, 0.0f, ServerObjectHandle(source), 0.0f);
        // The variance shortens the longest eruption; it is never added to it.
        const float end = DIAMOND_ERUPTION_TOTAL_TIME - diamond->getEruptionEndVariance();
        float lastDistance = 0.0f;
        // The time limit ends the loop if the diamond is never released.
        while (diamond->getState() == ServerDiamond::kErupting && diamond->getEruptionTime() < 1.0f) {
            serverFrame(scene.world);
            lastDistance = (diamond->getBox()->getPosition() - Vector2(32.0f, 15.0f)).length();
        }
        // The release comes in the first step that passes the end time, so at most one frame after
        // it, with 1% more for rounding.
        EXPECT_GT(diamond->getEruptionTime(), end);
        EXPECT_LE(diamond->getEruptionTime(), end + kFrame * 1.01f);
        EXPECT_GE(diamond->getEruptionTime(), 0.2f);
        EXPECT_LE(diamond->getEruptionTime(), DIAMOND_ERUPTION_TOTAL_TIME + kFrame);
        // In the last step the spiral has reached its full radius round the source.
        EXPECT_NEAR(lastDistance, DIAMOND_ERUPTION_DISTANCE, 0.01f);
        // Along the tangent: square to the line from the source.
        const Vector2 out = diamond->getBox()->getPosition() - Vector2(32.0f, 15.0f);
        const Vector2 v = diamond->getBox()->getVelocity();
        EXPECT_GT(v.length(), 1.0f);
        // The dot product over both lengths is the cosine of the angle between them, which is 0
        // for a right angle: out (0, -2) and v (5, 0) give 0 / 10. The check above makes sure that
        // the speed is not near zero, where the quotient would mean nothing.
        EXPECT_NEAR((out.x * v.x + out.y * v.y) / (out.length() * v.length()), 0.0f, 1e-3f);
    }
}

TEST(ServerDiamond, AWallMetWhileStillMovingOutDoesNotEndTheSpiral)
{
    DiamondScene scene;
    // A wall three cells right of the source; the diamond starts towards +x.
    scene.grid.fillKind(36, 0, 37, 30, 1);
    BoxObject* source = addToucher(scene.grid.level(), Vector2(32.0f, 15.0f), 1);
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 15.0f));
    diamond->launch(std::numbers::pi_v<float> / 2.0f, 0.0f, ServerObjectHandle(source), 0.0f);
    // Eight frames are about 0.13 seconds, which is still within the eruption time; the assertion
    // below keeps that true should the constant change.
    for (int frame = 0; frame < 8; ++frame) {
        serverFrame(scene.world);
        ASSERT_LT(diamond->getEruptionTime(), DIAMOND_ERUPTION_TIME);
        EXPECT_EQ(diamond->getState(), ServerDiamond::kErupting) << frame;
        // The spiral goes on, but the wall still stops the box at its left face, x = 36.
        EXPECT_LE(diamond->getBox()->getRight(), 36.0f);
    }
}

TEST(ServerDiamond, ALostSourceFreesItWhereItIsWithoutAReleaseVelocity)
{
    DiamondScene scene;
    BoxObject* source = addToucher(scene.grid.level(), Vector2(32.0f, 15.0f), 1);
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 15.0f));
    diamond->launch(0.0f, 0.0f, ServerObjectHandle(source), 0.0f);
    // Two frames take the diamond some way out, so that staying there differs from going back to
    // the source.
    serverFrame(scene.world);
    serverFrame(scene.world);
    const Vector2 at = diamond->getBox()->getPosition();
    Server::getInstance().getCollection()->remove(source);
    Server::getInstance().getCollection()->flushPending();
    serverFrame(scene.world);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kFree);
    // The step that frees the diamond moves it no further: place and velocity are as the lost
    // source left them, without the tangential speed of a full eruption.
    EXPECT_EQ(diamond->getBox()->getPosition(), at);
    EXPECT_EQ(diamond->getBox()->getVelocity(), Vector2());
}

// No frame runs in this test, so each check sees what the packet itself has set, not what a later
// step made of it.
TEST(ServerDiamond, ThePeersServerStatesSetTheEruptionTheFlightOrTheFreeState)
{
    DiamondScene scene;
    ServerDiamond* diamond = scene.launchedFree(Vector2(32.0f, 15.0f));
    ServerDiamondPacket erupting;
    erupting.setErupting(0.25f, 1.5f);
    diamond->applyServerStatePacket(&erupting);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kErupting);
    EXPECT_FLOAT_EQ(diamond->getEruptionTime(), 0.25f);
    EXPECT_FLOAT_EQ(diamond->getAngle(), 1.5f);

    ServerDiamondPacket flying;
    // Scale, position and velocity of the flight, each of which has to arrive in the diamond and
    // its box.
    flying.setLaunched(0.6f, Vector2(20.0f, 12.0f), Vector2(5.0f, -7.0f));
    diamond->applyServerStatePacket(&flying);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kFree);
    EXPECT_FLOAT_EQ(diamond->getScale(), 0.6f);
    EXPECT_EQ(diamond->getBox()->getPosition(), Vector2(20.0f, 12.0f));
    EXPECT_EQ(diamond->getBox()->getVelocity(), Vector2(5.0f, -7.0f));

    // Puts the diamond back into the eruption, so that the plain packet below has something to
    // end.
    diamond->applyServerStatePacket(&erupting);
    ServerDiamondPacket free;
    diamond->applyServerStatePacket(&free);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kFree);

    // Values that are not numbers change nothing.
    ServerDiamondPacket broken;
    // Only the scale is not a number, yet the valid position (1, 1) must not be taken over either:
    // a packet is applied whole or not at all.
    broken.setLaunched(std::nanf(""), Vector2(1.0f, 1.0f), Vector2());
    diamond->applyServerStatePacket(&broken);
    EXPECT_FLOAT_EQ(diamond->getScale(), 0.6f);
    EXPECT_EQ(diamond->getBox()->getPosition(), Vector2(20.0f, 12.0f));
}

TEST(ServerDiamond, AnEruptionFromThePeerForADiamondThatNeverLaunchedFreesItAtItsNextStep)
{
    DiamondScene scene;
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 15.0f));
    ServerDiamondPacket erupting;
    erupting.setErupting(0.1f, 0.5f);
    diamond->applyServerStatePacket(&erupting);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kErupting);
    // The packet sets the state but brings no source, so the step finds nothing to circle and
    // frees the diamond, as it does when a source is lost.
    serverFrame(scene.world);
    EXPECT_EQ(diamond->getState(), ServerDiamond::kFree);
    EXPECT_FALSE(diamond->isLaunched());
}

TEST(ServerDiamond, ItsServerStateFollowsItsModeAndOnlyALaunchedDiamondMakesOne)
{
    DiamondScene scene;
    // Has its own id because both diamonds are in play at once.
    ServerDiamond* plain = scene.diamond(Vector2(20.0f, 15.0f), 800);
    EXPECT_EQ(plain->makeServerStatePacket(), nullptr);

    BoxObject* source = addToucher(scene.grid.level(), Vector2(40.0f, 15.0f), 1);
    ServerDiamond* diamond = scene.diamond(Vector2(40.0f, 15.0f));
    diamond->launch(0.0f, 0.0f, ServerObjectHandle(source), 0.0f);
    auto erupting = diamond->makeServerStatePacket();
    ASSERT_NE(erupting, nullptr);
    EXPECT_EQ(static_cast<ServerDiamondPacket&>(*erupting).mode, 0);
    Server::getInstance().getCollection()->remove(source);
    Server::getInstance().getCollection()->flushPending();
    // The diamond leaves the eruption only when a frame finds the source gone; before that the
    // packet would still have mode 0.
    serverFrame(scene.world);
    auto free = diamond->makeServerStatePacket();
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(static_cast<ServerDiamondPacket&>(*free).mode, 1);
    EXPECT_EQ(static_cast<ServerDiamondPacket&>(*free).position, diamond->getBox()->getPosition());
    EXPECT_FLOAT_EQ(diamond->getStatePeriod(), 1.0f / NETWORK_DIAMOND_UPDATE_RATE);
}

TEST(ServerDiamond, TheEarlierOfTwoEquallyNearPlayersOfItsRegionPullsIt)
{
    DiamondScene scene;
    // Lox (index 1) joins first; the factory's order is by character index.
    addCharacter(scene.grid.level(), Vector2(52.0f, 15.0f), 1);
    addCharacter(scene.grid.level(), Vector2(12.0f, 15.0f), 0);
    ServerDiamond* diamond = scene.launchedFree(Vector2(32.0f, 15.0f));
    // The first frame finds the source gone and frees it.
    serverFrame(scene.world);
    serverFrame(scene.world);
    // Both players are 20 cells away, at x = 52 and x = 12. A negative acceleration points to x =
    // 12, the character with index 0, although the other one joined first.
    EXPECT_LT(diamond->getBox()->getAcceleration(0), 0.0f);
    EXPECT_FLOAT_EQ(diamond->getBox()->getMaxSpeedX(), DIAMOND_MAX_CHASE_SPEED);
}

TEST(ServerDiamond, APlayerOfAnotherRegionNeverPullsIt)
{
    DiamondScene scene;
    scene.grid.addRegion(Rectanglei(0, 0, 30, 40));
    // Left, top, width and height: this region runs from column 30 to 30 + 34 = 64, the right edge
    // of the level, and holds the diamond at 34.
    scene.grid.addRegion(Rectanglei(30, 0, 34, 40));
    addCharacter(scene.grid.level(), Vector2(25.0f, 15.0f), 0);
    addCharacter(scene.grid.level(), Vector2(60.0f, 15.0f), 1);
    ServerDiamond* diamond = scene.launchedFree(Vector2(34.0f, 15.0f));
    // The first frame finds the source gone and frees it.
    serverFrame(scene.world);
    serverFrame(scene.world);
    // Lox, 26 cells away in its own region, pulls; Pim, 9 cells away beyond the border, does not.
    EXPECT_GT(diamond->getBox()->getAcceleration(0), 0.0f);
}

TEST(ServerDiamond, TheFullPowerRangeFliesItStraightAtThePlayer)
{
    DiamondScene scene;
    addCharacter(scene.grid.level(), Vector2(42.0f, 15.0f), 0);
    ServerDiamond* diamond = scene.launchedFree(Vector2(32.0f, 15.0f));
    // The first frame finds the source gone and frees it.
    serverFrame(scene.world);
    serverFrame(scene.world);
    const Vector2 v = diamond->getBox()->getVelocity();
    // The factor leaves room for rounding when the direction is scaled to the minimum speed.
    EXPECT_GE(v.length(), DIAMOND_ATTRACTION_MIN_SPEED * 0.999f);
    EXPECT_GT(v.x, 0.0f);
    // Gravity is off during the direct flight, as it would bend the path away from the player.
    EXPECT_FALSE(diamond->getBox()->isGravityEnabled());
}

TEST(ServerDiamond, APlayerAtItsOwnPositionLeavesItsVelocityAsItWas)
{
    DiamondScene scene;
    // Both fall alike from the same place, the character updated first.
    TouchingCharacter* pim = addCharacter(scene.grid.level(), Vector2(32.0f, 10.0f), 0, 4.0f, true);
    ServerDiamond* diamond = scene.launchedFree(Vector2(32.0f, 10.0f));
    serverFrame(scene.world);
    // The first frame freed the diamond; now both are put on exactly the same point, with their
    // velocities left alone, so that the next frame moves them alike.
    diamond->getBox()->setPosition(32.0f, 10.0f);
    pim->physics().setPosition(32.0f, 10.0f);
    serverFrame(scene.world);
    // The case depends on the positions being exactly equal: the direction to the player then has
    // length zero and cannot be normalised.
    ASSERT_EQ(pim->physics().getPosition(), diamond->getBox()->getPosition());
    // No direction to fly in: it keeps falling as it fell.
    EXPECT_GT(diamond->getBox()->getVelocity(1), 0.0f);
    EXPECT_EQ(diamond->getBox()->getVelocity(), pim->physics().getVelocity());
}

TEST(ServerDiamond, ACoresDiamondIgnoresPlayersSendsNoStateAndIsCollectedAtOnce)
{
    DiamondScene scene;
    addCharacter(scene.grid.level(), Vector2(52.0f, 5.0f), 0);
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 5.0f));
    serverFrame(scene.world);
    // The player is 20 cells away, as near as those that pull a launched diamond in the test
    // above; without a launch there is no pull, and the start limit on the horizontal speed stays.
    EXPECT_EQ(diamond->getBox()->getAcceleration(0), 0.0f);
    EXPECT_FLOAT_EQ(diamond->getBox()->getMaxSpeedX(), DIAMOND_START_SPEED_X_MAX);
    EXPECT_EQ(diamond->makeServerStatePacket(), nullptr);

    // One frame of contact is enough here, since the wait for the eruption time applies to
    // launched diamonds only.
    addToucher(scene.grid.level(), diamond->getBox()->getPosition(), int32_t(ObjectType::Inhabitant), 10.0f);
    serverFrame(scene.world);
    EXPECT_FALSE(scene.alive(900));
    EXPECT_EQ(sentMessages<DiamondCollectedPacket>().size(), 1u);
}

TEST(ServerDiamond, ADiamondWhoseSourceWentAwayEarlyIsCollectableOnceTheEruptionTimeHasPassed)
{
    DiamondScene scene;
    ServerDiamond* diamond = scene.launchedFree(Vector2(32.0f, 10.0f));
    // Without gravity the freed diamond, which has no velocity, stays inside the inhabitant, so
    // that only the time decides when it is collected.
    diamond->getBox()->setGravity(0.0f);
    addToucher(scene.grid.level(), Vector2(32.0f, 10.0f), int32_t(ObjectType::Inhabitant), 10.0f);
    float time = 0.0f;
    while (scene.alive(900) && time < 1.0f) {
        serverFrame(scene.world);
        time += kFrame;
    }
    EXPECT_FALSE(scene.alive(900));
    EXPECT_GE(time, DIAMOND_ERUPTION_TIME);
    // The lower bound shows that losing the source does not shorten the wait, the upper one that
    // the collection follows within three frames.
    EXPECT_LT(time, DIAMOND_ERUPTION_TIME + 3.0f * kFrame);
}

TEST(ServerDiamond, AnEnemyTouchingItCollectsNothing)
{
    DiamondScene scene;
    ServerDiamond* diamond = scene.diamond(Vector2(32.0f, 5.0f));
    addToucher(scene.grid.level(), diamond->getBox()->getPosition(), int32_t(ObjectType::Bouncer), 10.0f);
    serverFrame(scene.world);
    EXPECT_TRUE(scene.alive(900));
    EXPECT_TRUE(sentMessages<DiamondCollectedPacket>().empty());
}

TEST(ServerDiamond, ThePullFallsFromFullStrengthToNothingOverTheRange)
{
    EXPECT_FLOAT_EQ(ServerDiamond::attraction(DIAMOND_ATTRACTION_RANGE_FULL_POWER), DIAMOND_ATTRACTION_ACCELERATION);
    // Nearer than the full power range the pull grows no further, so a distance of zero gives a
    // finite value.
    EXPECT_FLOAT_EQ(ServerDiamond::attraction(0.0f), DIAMOND_ATTRACTION_ACCELERATION);
    EXPECT_NEAR(ServerDiamond::attraction(DIAMOND_ATTRACTION_RANGE_MIN_POWER), 0.0f, 1e-4f);
    // Halfway, k = 2: (1/4 − 1/9) / (8/9) of the full pull.
    const float half = (DIAMOND_ATTRACTION_RANGE_FULL_POWER + DIAMOND_ATTRACTION_RANGE_MIN_POWER) / 2.0f;
    // k runs from 1 at full power to 3 at the end of the range, and (1/k² − 1/9) / (8/9) gives 1
    // and 0 there. For k = 2 it is about 0.139 × 1.125 = 0.156, so halfway less than a sixth of
    // the pull is left.
    EXPECT_NEAR(ServerDiamond::attraction(half), DIAMOND_ATTRACTION_ACCELERATION * (0.25f - 1.0f / 9.0f) * 9.0f / 8.0f,
                1e-3f);
}

} // namespace
