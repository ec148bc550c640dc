/*
 * Drives gravity leak spawners frame by frame in a server world and checks when leaks appear,
 * which runtime ids they get and what goes over the network. A scene builds the world, a grid and
 * the settings record, then joins a spawner that points at that record. The tests step time
 * through the scene and read the results back from the server's object collection and its sent
 * messages. The network role is set before the scene is built, so the spawner starts out as host,
 * guest or local play.
 */
#include "Server/ServerGravityLeakSpawner.h"

#include "CollectableTestSupport.h"
#include "ScriptTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const Vector2 kSpawn(32.0f, 30.0f);

// The grow time of zero gives a leak its full size at once and collision is off, so the tests
// depend on the interval and the acceleration alone.
GravityLeakSettings settings(float interval, const Vector2& acceleration, bool solo = false)
{
    GravityLeakSettings values;
    values.size = 3.0f;
    values.interval = interval;
    values.growTime = 0.0f;
    values.solo = solo;
    values.collision = false;
    values.acceleration = acceleration;
    values.maxSpeed = Vector2(5.0f, 5.0f);
    return values;
}

// Scans the collection afresh at each call. The pointers are borrowed: a frame that removes a leak
// leaves an earlier result dangling, so the tests call this again after stepping.
std::vector<ServerGravityLeak*> leaks()
{
    std::vector<ServerGravityLeak*> found;
    for (ServerObject* object : Server::getInstance().getCollection()->getObjects()) {
        if (object->getObjectType() == int32_t(ObjectType::GravityLeak)) {
            found.push_back(static_cast<ServerGravityLeak*>(object));
        }
    }
    return found;
}

struct SpawnerScene
{
    explicit SpawnerScene(const GravityLeakSettings& values, const Vector2& at = kSpawn)
        : grid(64, 40), record(at, 0.0f, values)
    {
        spawner = joinWorld(std::make_unique<ServerGravityLeakSpawner>(grid.level(), &record, -1));
    }
    void run(float seconds, float dt = 0.05f)
    {
        // The small margin absorbs the rounding that builds up in t. With 0.05 s steps, 1.2 s
        // should be 24 frames, and a sum just below 1.2 would otherwise add a 25th.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            serverFrame(world, dt);
        }
    }

    // Members are built in this order, so the world exists before the constructor joins the
    // spawner to it. The spawner receives the address of the record, which therefore has to stay
    // in place while frames run.
    ServerWorld world;
    GridLevel grid;
    GravityLeakData record;
    ServerGravityLeakSpawner* spawner;
};

TEST(ServerGravityLeakSpawner, ASpawnerWhoseLeaksDoNotDriftWaitsForItsLastLeakToPop)
{
    // Solo is passed as false, yet the spawner reports solo: zero acceleration is enough to make
    // it wait for its leak.
    SpawnerScene scene(settings(1.0f, Vector2(0.0f, 0.0f), false));
    EXPECT_TRUE(scene.spawner->isSolo());
    scene.run(1.2f);
    ASSERT_EQ(leaks().size(), 1u);
    scene.run(3.0f);
    ASSERT_EQ(leaks().size(), 1u);
    // The wait starts anew with the pop. 0.5 s later there is still no leak, and after 1.2 s in
    // total the 1 s interval has passed and one is back.
    leaks()[0]->kill(0);
    scene.run(0.5f);
    EXPECT_TRUE(leaks().empty());
    scene.run(0.7f);
    EXPECT_EQ(leaks().size(), 1u);
}

TEST(ServerGravityLeakSpawner, ASpawnerWhoseLeaksDriftReleasesOneEveryInterval)
{
    SpawnerScene scene(settings(1.0f, Vector2(0.0f, -2.0f), false));
    EXPECT_FALSE(scene.spawner->isSolo());
    // Releases fall at about 1, 2 and 3 s, and the extra 0.2 s keeps rounding from hiding the
    // third.
    scene.run(3.2f);
    EXPECT_EQ(leaks().size(), 3u);
}

TEST(ServerGravityLeakSpawner, OnlineTheHostAnnouncesTheLeakHalfARoundTripAheadAndLocalPlayAnnouncesNothing)
{
    for (const int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        TestNetworkRole role(mode, false);
        role.roundTrip = 0.3f;
        SpawnerScene scene(settings(4.0f, Vector2(0.0f, -2.0f)));
        const float dt = 0.05f;
        const int32_t reserved = scene.spawner->getNextLeakId();
        float remainingAtAnnouncement = -1.0f;
        // The 90 frames cover 4.5 s, enough for the 4 s interval, and bound the loop if no leak
        // ever comes.
        for (int frame = 0; frame < 90 && leaks().empty(); ++frame) {
            // Read before the frame, because the spawner decides on the announcement during it.
            // The value -1 means nothing was announced yet, so a second announcement would fail
            // the comparison below.
            const float remainingBefore = scene.spawner->getTimer().getRemaining();
            serverFrame(scene.world, dt);
            const auto announced = sentMessages<SpawnBubblePacket>();
            if (!announced.empty()) {
                ASSERT_EQ(announced.size(), 1u);
                EXPECT_EQ(remainingAtAnnouncement, -1.0f);
                remainingAtAnnouncement = remainingBefore;
                EXPECT_EQ(announced[0]->spawnerId, uint32_t(scene.spawner->getRuntimeId()));
                EXPECT_EQ(announced[0]->leakId, uint32_t(reserved));
                EXPECT_FALSE(announced[0]->isForLocalClient());
            }
        }
        ASSERT_EQ(leaks().size(), 1u);
        EXPECT_EQ(leaks()[0]->getRuntimeId(), reserved);
        if (mode == 1) {
            // The frame that saw 0.15 s or less left sent it; the frame before still saw more.
            EXPECT_LE(remainingAtAnnouncement, 0.15f + 1e-4f);
            EXPECT_GT(remainingAtAnnouncement + dt, 0.15f);
        } else {
            EXPECT_EQ(remainingAtAnnouncement, -1.0f);
        }
        // The announced id was used up by the leak, so the spawner must hold a different one for
        // the next.
        EXPECT_NE(scene.spawner->getNextLeakId(), reserved);
    }
}

TEST(ServerGravityLeakSpawner, TheGuestSpawnsOnlyTheLeaksTheHostAnnounces)
{
    TestNetworkRole role(1, true);
    SpawnerScene scene(settings(1.0f, Vector2(0.0f, -2.0f)));
    scene.run(3.0f);
    EXPECT_TRUE(leaks().empty());
    EXPECT_TRUE(sentMessages<SpawnBubblePacket>().empty());
    // Stands in for the host's announcement. The id comes from the caller, and the single frame
    // after it brings the new leak into the collection.
    scene.spawner->spawnLeak(4321);
    scene.run(0.05f);
    ASSERT_EQ(leaks().size(), 1u);
    EXPECT_EQ(leaks()[0]->getRuntimeId(), 4321);
    EXPECT_EQ(scene.spawner->getLeak(), leaks()[0]);
}

TEST(ServerGravityLeakSpawner, SleepsOnlyWhileTheCameraIsFarAheadAndLeavesTheLevelWithoutALeak)
{
    SpawnerScene scene(settings(1.0f, Vector2(0.0f, -2.0f)));
    {
        // The distance counts in one direction: 10 beyond the limit behind the spawner it stays
        // awake, while exactly at the limit ahead it sleeps.
        CameraAt behind(kSpawn.x - DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA - 10.0f);
        scene.run(0.1f);
        EXPECT_TRUE(scene.spawner->isEnabled());
    }
    {
        CameraAt ahead(kSpawn.x + DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA);
        scene.run(2.0f);
        EXPECT_FALSE(scene.spawner->isEnabled());
        EXPECT_TRUE(leaks().empty());
    }
    {
        // Its timer ran out while it slept: the leak comes at once.
        CameraAt back(kSpawn.x);
        scene.run(0.1f);
        EXPECT_TRUE(scene.spawner->isEnabled());
        EXPECT_EQ(leaks().size(), 1u);
    }

    SpawnerScene away(settings(1.0f, Vector2(0.0f, -2.0f)), Vector2(32.0f, 500.0f));
    // The id is taken while the spawner still exists. Row 500 is far outside the 40 rows of the
    // grid, so the pointer must not be used after the run.
    const int32_t id = away.spawner->getRuntimeId();
    away.run(1.5f);
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
}

} // namespace
