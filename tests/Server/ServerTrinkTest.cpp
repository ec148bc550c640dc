/*
 * Checks a floating collectable in a small server world: it keeps its place, it ends in a single
 * packet even when two collectors reach it in one frame, an enemy leaves it alone, and it vanishes
 * silently outside the level. Each test builds a TrinkScene, adds objects that touch the trink,
 * steps the world with serverFrame and then reads the packets the server has queued.
 */
#include "Server/ServerTrink.h"

#include "CollectableTestSupport.h"
#include "ScriptTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

namespace {

struct TrinkScene
{
    explicit TrinkScene(const Vector2& at = Vector2(32.0f, 10.0f)) : grid(64, 40), record(at, "cheat")
    {
        trink = joinWorld(std::make_unique<ServerTrink>(grid.level(), &record));
    }

    // Declared first, so the world exists before the constructor body joins the trink to it, and
    // it is destroyed after the grid and the record.
    ServerWorld world;
    GridLevel grid;
    TrinkData record;
    // A plain pointer for looking at the trink; the unique_ptr itself went to joinWorld.
    ServerTrink* trink;
};

TEST(ServerTrink, FloatsAsASquareAndTwoCollectorsInOneFrameSendOneMessage)
{
    TrinkScene scene;
    ASSERT_NE(scene.trink, nullptr);
    EXPECT_EQ(scene.trink->getBox()->getSize(), Vector2(POWERUP_SIZE, POWERUP_SIZE));
    for (int frame = 0; frame < 10; ++frame) {
        serverFrame(scene.world);
    }
    EXPECT_EQ(scene.trink->getBox()->getPosition(), Vector2(32.0f, 10.0f));
    // One unit to either side of the trink, so both collectors meet it in the same frame.
    addCharacter(scene.grid.level(), Vector2(31.0f, 10.0f), 0);
    addToucher(scene.grid.level(), Vector2(33.0f, 10.0f), int32_t(ObjectType::Inhabitant));
    serverFrame(scene.world);
    const auto collected = sentMessages<CollectedSecretDiamondPacket>();
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0]->theme, "cheat");
    EXPECT_EQ(collected[0]->position, Vector2(32.0f, 10.0f));
    EXPECT_FALSE(collected[0]->isForLocalClient());
}

TEST(ServerTrink, AnEnemyPassingThroughCollectsNothing)
{
    TrinkScene scene;
    addToucher(scene.grid.level(), Vector2(32.0f, 10.0f), int32_t(ObjectType::Crow));
    serverFrame(scene.world);
    EXPECT_TRUE(sentMessages<CollectedSecretDiamondPacket>().empty());
    EXPECT_NE(Server::getInstance().findObject(scene.trink->getRuntimeId()), nullptr);
}

TEST(ServerTrink, ATrinkLeavingTheLevelSendsNothing)
{
    // Far outside the 64 × 40 grid and its border.
    TrinkScene scene(Vector2(32.0f, 10.0f + 40.0f + 2.0f * float(LEVEL_WORLD_BORDER) + 20.0f));
    // Read while the object still exists; the lookup below needs the id after the trink has gone.
    const int32_t id = scene.trink->getRuntimeId();
    EXPECT_TRUE(scene.trink->checkOffLimits());
    Server::getInstance().getCollection()->flushPending();
    serverFrame(scene.world);
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
    EXPECT_TRUE(sentMessages<CollectedSecretDiamondPacket>().empty());
}

} // namespace
