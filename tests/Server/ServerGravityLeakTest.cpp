/*
 * Checks the life of a single gravity leak: growing out of its spawn point, drifting, and popping
 * through an occupant leaving, a solid cell, a peer's message or the edge of the level. The scene
 * creates leaks through the server's factory and flushes them into the collection, after which the
 * tests step frames or call a check directly. A pop takes effect in a frame, so a test that
 * triggers one steps the world before asking whether the leak is alive. Messages, death kinds and
 * sounds are read from what the server has sent.
 */
#include "Server/ServerGravityLeak.h"

#include "CollectableTestSupport.h"
#include "ScriptTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "support/ConstantOverride.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestSupport::ConstantOverride;

// The spawn point of the leaks: on the normal side, so they rise towards smaller rows.
const Vector2 kSpawn(32.0f, 30.0f);
// The death kind of a popped bubble's particles.
constexpr int32_t kBubbleDeath = 9;

// Holds the world and a grid of 64 by 40 cells. The world is declared first because the grid and
// the leaks are set up inside it.
struct LeakScene
{
    LeakScene() : grid(64, 40) {}

    // A leak from kSpawn of the final radius, flushed into the world.
    ServerGravityLeak* makeLeak(float finalRadius, float growTime, bool collision = false)
    {
        // Both vectors are left at their default, so these leaks stay where their growth ends and
        // positions can be compared exactly.
        ServerGravityLeak* leak = Server::getInstance().getFactory()->createGravityLeak(
            grid.level(), kSpawn, finalRadius, growTime, Vector2(), Vector2(), collision,
            ServerObject::nextRuntimeId());
        // A created object waits in the pending list until it is flushed. Doing so here lets the
        // caller find the leak by id without running a frame, which would already advance its
        // growth.
        Server::getInstance().getCollection()->flushPending();
        return leak;
    }
    // Asks by id, since the pointer to a popped leak is no longer valid. That is why the tests
    // save the id before stepping.
    bool alive(int32_t id) const { return Server::getInstance().findObject(id) != nullptr; }
    void frames(int count, float dt)
    {
        for (int frame = 0; frame < count; ++frame) {
            serverFrame(world, dt);
        }
    }

    ServerWorld world;
    GridLevel grid;
};

TEST(ServerGravityLeak, GrowsFromRadiusOneWhateverTheStartConstantAndAGrowTimeOfZeroIsFullSizeAtOnce)
{
    // The constant is set to 5 to show that it has no influence: the growing case still begins at
    // radius 1.
    ConstantOverride<float> start(GRAVITY_LEAKS_BB_START_RADIUS, 5.0f);
    struct Case
    {
        float growTime;
        float radius;
        int32_t phase;
    };
    for (const Case& c : {Case{1.0f, 1.0f, ServerGravityLeak::kPhaseGrowing},
                          Case{0.0f, 6.0f, ServerGravityLeak::kPhaseDrifting},
                          Case{-1.0f, 6.0f, ServerGravityLeak::kPhaseDrifting}}) {
        SCOPED_TRACE(c.growTime);
        LeakScene scene;
        ServerGravityLeak* leak = scene.makeLeak(6.0f, c.growTime);
        ASSERT_NE(leak, nullptr);
        EXPECT_EQ(leak->getRadius(), c.radius);
        EXPECT_EQ(leak->getPhase(), c.phase);
        // A zero grow time used as a divisor would give an infinite or undefined radius or
        // position. The finite checks catch that both at creation and after a few frames.
        EXPECT_TRUE(std::isfinite(leak->getPosition().y));
        scene.frames(3, 0.1f);
        EXPECT_TRUE(std::isfinite(leak->getRadius()));
    }
}

TEST(ServerGravityLeak, RisesOutOfTheSpawnerAndDriftsAtItsFinalRadiusOnceGrown)
{
    LeakScene scene;
    ServerGravityLeak* leak = scene.makeLeak(6.0f, 1.0f);
    EXPECT_EQ(leak->getDirection(), -1.0f);
    // It starts below the spawner, inside the cells it comes out of.
    EXPECT_GT(leak->getPosition().y, kSpawn.y);
    // 70 frames are about 1.17 s, just past the grow time of 1 s, so the phase has changed by
    // then.
    scene.frames(70, 1.0f / 60.0f);
    EXPECT_EQ(leak->getPhase(), ServerGravityLeak::kPhaseDrifting);
    EXPECT_FLOAT_EQ(leak->getRadius(), 6.0f);
    // It stopped rising when the growth came within half a cell of its end, above the spawner.
    const float y = leak->getPosition().y;
    // With the spawn at row 30 the leak must rest between rows 24 and 27, short of the full radius
    // of 6 above the spawner.
    EXPECT_LT(y, kSpawn.y - 3.0f);
    EXPECT_GT(y, kSpawn.y - 6.0f);
    scene.frames(30, 1.0f / 60.0f);
    EXPECT_EQ(leak->getPosition().y, y);

    // From the mirrored side it rises the other way.
    scene.grid.fillSide(0, 20, 64, 40, 0);
    ServerGravityLeak* mirrored = scene.makeLeak(6.0f, 0.0f);
    EXPECT_EQ(mirrored->getDirection(), 1.0f);
    EXPECT_EQ(mirrored->getPosition().y, kSpawn.y + 6.0f);
}

TEST(ServerGravityLeak, ALeakNobodyEnteredNeverCountsDown)
{
    LeakScene scene;
    ServerGravityLeak* leak = scene.makeLeak(3.0f, 0.0f);
    const int32_t id = leak->getRuntimeId();
    // The character stands far from the leak at (32, 27), so for two seconds there is somebody in
    // the world but nobody inside. A pop timer of zero means that no countdown runs.
    addCharacter(scene.grid.level(), Vector2(10.0f, 10.0f), 0);
    scene.frames(120, 1.0f / 60.0f);
    ASSERT_TRUE(scene.alive(id));
    EXPECT_EQ(leak->getPopTimer(), 0.0f);
    EXPECT_FALSE(leak->hasBeenEntered());
}

TEST(ServerGravityLeak, PopsThePopTimeAfterAnOccupantLeavesAndTheFirstOfTwoToLeaveStartsIt)
{
    LeakScene scene;
    ServerGravityLeak* leak = scene.makeLeak(3.0f, 0.0f);
    const int32_t id = leak->getRuntimeId();
    const Vector2 centre = leak->getPosition();
    TouchingCharacter* pim = addCharacter(scene.grid.level(), centre, 0);
    // Both characters are inside the radius of 3, one at the centre and one a single cell beside
    // it.
    addCharacter(scene.grid.level(), centre + Vector2(1.0f, 0.0f), 1);
    scene.frames(5, 0.01f);
    EXPECT_TRUE(leak->hasBeenEntered());
    EXPECT_EQ(leak->getPopTimer(), 0.0f);
    // The client side shows an occupied bubble.
    const std::unique_ptr<StatePacket> state = leak->makeStatePacket();
    EXPECT_TRUE(static_cast<const GravityLeakPacket&>(*state).hasContents);

    // Pim leaves while Lox stays: the frame after his absence is seen, the countdown starts.
    pim->physics().teleport(10.0f, 10.0f);
    // The first frame notices that he is gone and the second sets the timer. It still holds the
    // full pop time here, so counting begins with the frame after that.
    scene.frames(2, 0.01f);
    EXPECT_EQ(leak->getPopTimer(), GRAVITY_LEAKS_POP_TIMER);
    scene.frames(1, 0.01f);
    EXPECT_TRUE(scene.alive(id));
    // After 0.01 s of countdown the leak lives, and after 0.025 s in total it is gone, although
    // Lox never left.
    scene.frames(1, 0.015f);
    EXPECT_FALSE(scene.alive(id));
    // The whole lists are compared for the death kind and the sound, so a pop reported twice would
    // fail just as a missing one.
    const auto pops = sentMessages<PopBubblePacket>();
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_EQ(pops[0]->runtimeId, uint32_t(id));
    EXPECT_FALSE(pops[0]->isForLocalClient());
    EXPECT_EQ(sentDeathKinds(), std::vector<int32_t>{kBubbleDeath});
    EXPECT_EQ(sentSounds(), std::vector<uint32_t>{uint32_t(SoundEffect::BubblePop)});
}

TEST(ServerGravityLeak, WithTheReentryOptionAnOccupantBackInTimeKeepsItAliveAndWithoutItThePopComes)
{
    for (const bool restartOnReentry : {true, false}) {
        SCOPED_TRACE(restartOnReentry);
        // The override lives inside the loop body, so each round sets the option before its own
        // scene is built.
        ConstantOverride<bool> restart(GRAVITY_LEAKS_RESTART_TIMER_ON_REENTRY, restartOnReentry);
        LeakScene scene;
        ServerGravityLeak* leak = scene.makeLeak(3.0f, 0.0f);
        const int32_t id = leak->getRuntimeId();
        const Vector2 centre = leak->getPosition();
        TouchingCharacter* pim = addCharacter(scene.grid.level(), centre, 0);
        scene.frames(3, 0.01f);
        pim->physics().teleport(10.0f, 10.0f);
        scene.frames(2, 0.01f);
        // He may go back only once the countdown is running; otherwise both rounds would show a
        // leak that was never left.
        ASSERT_GT(leak->getPopTimer(), 0.0f);
        pim->physics().teleport(centre.x, centre.y);
        // One second is long enough for the countdown to end if re-entry did not stop it.
        scene.frames(100, 0.01f);
        EXPECT_EQ(scene.alive(id), restartOnReentry);
    }
}

TEST(ServerGravityLeak, TheGroundItRisesOutOfNeverPopsIt)
{
    LeakScene scene;
    // The spawner stands in solid rows, which the growing leak covers at first.
    scene.grid.fillKind(0, 30, 64, 40, 1);
    ServerGravityLeak* leak = scene.makeLeak(3.0f, 1.0f, true);
    const int32_t id = leak->getRuntimeId();
    // 90 frames are 1.5 s, which covers the full second of growth and some time after it.
    scene.frames(90, 1.0f / 60.0f);
    EXPECT_TRUE(scene.alive(id));
}

// Each case fills one cell and tests a fully grown leak against it. Kinds 1, 2 and 3 pop it and
// kind 4 does not, while the collision flag switches the test off altogether.
TEST(ServerGravityLeak, SolidCellsAheadWithinItsRadiusPopIt)
{
    struct Case
    {
        const char* what;
        int32_t x, y, kind;
        bool collision;
        bool pops;
    };
    // The grown leak sits at (32, 27) with radius 3.
    const Case cases[] = {
        {"split ahead", 32, 25, 1, true, true},
        {"machine ahead", 33, 26, 2, true, true},
        {"tiktak ahead", 31, 28, 3, true, true},
        {"warp gate ahead", 32, 25, 4, true, false},
        {"split in the square's corner, outside the circle", 29, 24, 1, true, false},
        {"split ahead without collision", 32, 25, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeakScene scene;
        scene.grid.fillKind(c.x, c.y, c.x + 1, c.y + 1, c.kind);
        ServerGravityLeak* leak = scene.makeLeak(3.0f, 0.0f, c.collision);
        // The cells in the table are chosen for this exact position, so a leak elsewhere would
        // make the cases meaningless.
        ASSERT_EQ(leak->getPosition(), Vector2(32.0f, 27.0f));
        const int32_t id = leak->getRuntimeId();
        // Called directly so that the result does not depend on when a frame tests the cells. The
        // frame that follows carries out the removal.
        leak->checkTiles();
        scene.frames(1, 0.01f);
        EXPECT_EQ(!scene.alive(id), c.pops);
    }
}

TEST(ServerGravityLeak, APopThePeerAnnouncedSendsNothingBackAndALeakLeavingTheLevelPops)
{
    LeakScene scene;
    ServerGravityLeak* leak = scene.makeLeak(3.0f, 0.0f);
    const int32_t id = leak->getRuntimeId();
    // A pop that came from the peer must not be sent back, or both sides would announce it to each
    // other. The particles are still shown.
    leak->removeByMessage();
    scene.frames(1, 0.01f);
    EXPECT_FALSE(scene.alive(id));
    EXPECT_TRUE(sentMessages<PopBubblePacket>().empty());
    EXPECT_EQ(sentDeathKinds(), std::vector<int32_t>{kBubbleDeath});

    // Far beyond any cell index: its tile test names no cells.
    ServerGravityLeak* lost = Server::getInstance().getFactory()->createGravityLeak(
        scene.grid.level(), Vector2(3.0e38f, 30.0f), 3.0f, 0.0f, Vector2(), Vector2(), true, 8999);
    Server::getInstance().getCollection()->flushPending();
    lost->checkTiles();
    EXPECT_TRUE(lost->checkOffLimits());

    ServerGravityLeak* away = Server::getInstance().getFactory()->createGravityLeak(
        scene.grid.level(), Vector2(32.0f, 500.0f), 3.0f, 0.0f, Vector2(), Vector2(), false, 9000);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_TRUE(away->checkOffLimits());
    scene.frames(1, 0.01f);
    EXPECT_FALSE(scene.alive(9000));
    EXPECT_FALSE(scene.alive(8999));
    // These two left the level by themselves and so announce their pops, unlike the first leak,
    // which a message removed.
    EXPECT_EQ(sentMessages<PopBubblePacket>().size(), 2u);
}

} // namespace
