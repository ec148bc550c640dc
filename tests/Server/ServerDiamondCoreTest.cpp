/*
 * Checks the two ends a thrown diamond core can meet: a character takes it in the air and it
 * counts as one whole pickup, or it reaches a floor and bursts into single diamonds. CoreScene
 * makes cores through the server's factory, and most tests step frames and watch for the core's id
 * to disappear. Others update or build cores directly to compare their motion, throw and size. The
 * ids right after the core's own belong to its diamonds, so cores that share a scene get ids far
 * apart.
 */
#include "Server/ServerDiamondCore.h"

#include "CollectableTestSupport.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kCoreDeathParticles = 12;

// A 64 × 40 level with its floor on row 30.
struct CoreScene
{
    CoreScene() : grid(64, 40) { grid.fillKind(0, 30, 64, 31, 1); }

    // Tests look the core up by the default id 500. The returned pointer is good only while the
    // core lives, so check findObject before using it after a frame.
    ServerDiamondCore* core(const Vector2& at, float speed, float angle, int32_t runtimeId = 500,
                            float catchUp = 0.0f)
    {
        ServerDiamondCore* made = Server::getInstance().getFactory()->createDiamondCore(grid.level(), at, speed,
                                                                                         angle, runtimeId, catchUp);
        // Moves the new core out of the pending objects at once, so that a test can rely on it
        // being in the collection from the first frame.
        Server::getInstance().getCollection()->flushPending();
        return made;
    }

    std::vector<int32_t> diamondIds() const
    {
        std::vector<int32_t> ids;
        for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
            if (object->getObjectType() == int32_t(ObjectType::Diamond)) {
                ids.push_back(object->getRuntimeId());
            }
        }
        // Sorted so that the comparison does not depend on the order of the factory's list.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    ServerWorld world;
    GridLevel grid;
};

TEST(ServerDiamondCore, ACoreTouchedInTheAirIsCountedWholeOnThisMachineAndMakesNoDiamond)
{
    CoreScene scene;
    addCharacter(scene.grid.level(), Vector2(32.0f, 10.0f), 0, 8.0f);
    // The core starts on the very spot of the character, so a single frame is enough for the
    // touch.
    scene.core(Vector2(32.0f, 10.0f), 90.0f, 90.0f);
    serverFrame(scene.world);
    const auto collected = sentMessages<DiamondCollectedPacket>();
    ASSERT_EQ(collected.size(), 1u);
    // The pickup names the first id after the core's 500, the same id the first diamond would have
    // had after a burst.
    EXPECT_EQ(collected[0]->startId, 501u);
    EXPECT_EQ(collected[0]->amount, ENEMY_DIAMONDS_SPAWNED_ON_DEATH);
    EXPECT_TRUE(collected[0]->isForLocalClient());
    EXPECT_EQ(sentSounds(), std::vector<uint32_t>{uint32_t(SoundEffect::DiamondCoreCollect)});
    EXPECT_EQ(Server::getInstance().findObject(500), nullptr);
    // One more frame, so that diamonds still waiting to be added would show up in the list.
    serverFrame(scene.world);
    EXPECT_TRUE(scene.diamondIds().empty());
}

TEST(ServerDiamondCore, AFloorBurstsItIntoDiamondsWithTheIdsAfterItsOwn)
{
    CoreScene scene;
    // An angle of 90 throws it straight up from y 20, so it has to rise and fall back before it
    // meets the floor on row 30.
    scene.core(Vector2(32.0f, 20.0f), 90.0f, 90.0f);
    bool burst = false;
    for (int frame = 0; frame < 600 && !burst; ++frame) {
        serverFrame(scene.world);
        // The lookup by id is the only sign of the burst used here; messages and sounds are read
        // in that same frame, before another one runs.
        burst = Server::getInstance().findObject(500) == nullptr;
        if (burst) {
            EXPECT_EQ(sentDeathKinds(), std::vector<int32_t>{kCoreDeathParticles});
            const auto sounds = sentSounds();
            EXPECT_EQ(std::count(sounds.begin(), sounds.end(), uint32_t(SoundEffect::DiamondCoreBounce)), 2);
            EXPECT_TRUE(sentMessages<DiamondCollectedPacket>().empty());
        }
    }
    ASSERT_TRUE(burst);
    std::vector<int32_t> expected;
    // The diamonds take consecutive ids from 501 on, with no gap and none left over.
    for (int32_t i = 1; i <= ENEMY_DIAMONDS_SPAWNED_ON_DEATH; ++i) {
        expected.push_back(500 + i);
    }
    EXPECT_EQ(scene.diamondIds(), expected);
}

TEST(ServerDiamondCore, AWallOrACeilingLeavesItFlying)
{
    CoreScene scene;
    // A wall two cells left, a ceiling on row 4.
    scene.grid.fillKind(28, 0, 29, 30, 1);
    scene.grid.fillKind(0, 4, 64, 5, 1);
    // 20 degrees: mostly towards −x, a little up.
    ServerDiamondCore* core = scene.core(Vector2(31.0f, 8.0f), 150.0f, 20.0f);
    int wallHits = 0;
    int ceilingHits = 0;
    for (int frame = 0; frame < 30 && Server::getInstance().findObject(500) != nullptr; ++frame) {
        serverFrame(scene.world);
        // The burst can come within this frame, and the core must not be read after it, so the
        // loop leaves before touching its box.
        if (Server::getInstance().findObject(500) == nullptr) {
            break;
        }
        wallHits += core->getBox()->getLastContact(0).hit ? 1 : 0;
        const AxisContact& y = core->getBox()->getLastContact(1);
        // A floor is also a hit on the y axis, so only a contact with a ceiling normal is counted.
        ceilingHits += y.hit && core->getBox()->isCeilingNormal(y.normal) ? 1 : 0;
    }
    EXPECT_GT(wallHits, 0);
    EXPECT_GT(ceilingHits, 0);
    // It came down to the floor in the end.
    EXPECT_EQ(Server::getInstance().findObject(500), nullptr);
    EXPECT_EQ(scene.diamondIds().size(), size_t(ENEMY_DIAMONDS_SPAWNED_ON_DEATH));
}

TEST(ServerDiamondCore, AnOldMessagesCoreMovesTheMessagesAgeFurtherInItsFirstUpdate)
{
    CoreScene scene;
    // The two cores differ only in id and catch-up time, so any gap in their positions comes from
    // the catch-up.
    ServerDiamondCore* late = scene.core(Vector2(20.0f, 20.0f), 90.0f, 80.0f, 500, 0.1f);
    ServerDiamondCore* plain = scene.core(Vector2(20.0f, 20.0f), 90.0f, 80.0f, 600, 0.0f);
    // The cores are updated directly because each needs its own time step: 1/60 with 0.1 to catch
    // up must equal one step of 1/60 + 0.1.
    late->update(kFrame);
    plain->update(kFrame + 0.1f);
    EXPECT_EQ(late->getBox()->getPosition(), plain->getBox()->getPosition());
    // Only the first update catches up.
    late->update(kFrame);
    plain->update(kFrame);
    EXPECT_EQ(late->getBox()->getPosition(), plain->getBox()->getPosition());
}

TEST(ServerDiamondCore, ItsThrowLeansByItsAngleAgainstItsRegionsGravity)
{
    CoreScene scene;
    const ServerDiamondCore* up = scene.core(Vector2(20.0f, 20.0f), 90.0f, 90.0f, 500);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(up->getBox()->getVelocity(0), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(up->getBox()->getVelocity(1), -90.0f);
    const ServerDiamondCore* left = scene.core(Vector2(40.0f, 20.0f), 100.0f, 60.0f, 600);
    // Sideways speed is the speed times the cosine, towards −x: 100 × cos 60° = 50 to the left.
    // The rest points up, which is negative y.
    EXPECT_FLOAT_EQ(left->getBox()->getVelocity(0), -50.0f);
    EXPECT_LT(left->getBox()->getVelocity(1), 0.0f);
}

TEST(ServerDiamondCore, ItsBoxSideFollowsItsDiamondCount)
{
    struct Case
    {
        int32_t count;
        float side;
    };
    // Ten diamonds give the plain size, and ten more or fewer change the side by one scale factor,
    // so a count of zero still leaves a smaller box.
    const Case cases[] = {
        {10, DIAMOND_CORE_SIZE},
        {20, DIAMOND_CORE_SIZE * (1.0f + DIAMOND_CORE_SCALE_FACTOR)},
        {0, DIAMOND_CORE_SIZE * (1.0f - DIAMOND_CORE_SCALE_FACTOR)},
    };
    CoreScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Built directly because the scene's helper has no way to pass a diamond count.
        ServerDiamondCore core(scene.grid.level(), Vector2(20.0f, 20.0f), c.count, 0.0f, 90.0f, 700, 0.0f);
        EXPECT_FLOAT_EQ(core.getBox()->getSize().x, c.side);
        EXPECT_FLOAT_EQ(core.getBox()->getSize().y, c.side);
    }
}

} // namespace
