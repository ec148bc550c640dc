/*
 * Puts a diamond rain into a server world, runs frames and then reads what came of it: the ids it
 * took, the messages and sounds sent, and the ids the game state lists as removed. RainScene holds
 * the world, the flow state, the level and the record the rain is made from, while game() reaches
 * the state that keeps the diamond counts and the removed ids. The last test goes through a
 * factory with its own collection instead. Runtime ids come from one running counter, so the id
 * checks depend on the order in which objects are made.
 */
#include "Server/ServerDiamondRain.h"

#include "CollectableTestSupport.h"
#include "ScriptTestObjects.h"

#include "Play/GameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Server/CollectableMakers.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTrink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Needs a GameState as the current state, since the cast gives null for any other; the tests here
// hold a FlowState while they call it.
GameState& game()
{
    return *dynamic_cast<GameState*>(StateManager::getInstance().getGameState());
}

struct RainScene
{
    RainScene() : grid(64, 40), record(Vector2(32.0f, 10.0f), 0.0f) { record.setObjectId(ObjectId("grid", 3)); }

    ServerObject* rain()
    {
        return joinWorld(std::make_unique<ServerDiamondRain>(grid.level(), &record));
    }

    ServerWorld world;
    FlowState flow{false};
    GridLevel grid;
    DiamondLocationData record;
};

TEST(ServerDiamondRain, KeepsTheIdsAfterItsOwnForItsDiamondsAndCountsThemForItsChunk)
{
    RainScene scene;
    ServerObject* rain = scene.rain();
    // A rain with id 50 keeps 51 up to 50 + DIAMOND_RAIN_NR_DIAMONDS for its diamonds, so the next
    // id handed out is 51 + DIAMOND_RAIN_NR_DIAMONDS.
    EXPECT_EQ(ServerObject::nextRuntimeId(), rain->getRuntimeId() + 1 + DIAMOND_RAIN_NR_DIAMONDS);
    EXPECT_EQ(game().getScoreHelper().getEncountered("grid"), DIAMOND_RAIN_NR_DIAMONDS);
    EXPECT_EQ(rain->getSyncMode(), ServerObject::kSyncState);
    EXPECT_FLOAT_EQ(rain->getStatePeriod(), 1.0f / NETWORK_DIAMOND_RAIN_UPDATE_RATE);
    // It hangs where it is placed.
    for (int frame = 0; frame < 30; ++frame) {
        serverFrame(scene.world);
    }
    auto state = rain->makeStatePacket();
    EXPECT_EQ(static_cast<DiamondRainPacket&>(*state).position, Vector2(32.0f, 10.0f));
}

TEST(ServerDiamondRain, APlayerOrAnInhabitantCollectsItForGoodAndAnEnemyDoesNot)
{
    struct Case
    {
        int32_t toucherType;
        bool collects;
    };
    for (const Case& c : {Case{0, true}, Case{4, true}, Case{1, false}}) {
        SCOPED_TRACE(c.toucherType);
        // A new scene for each case, so that the removed ids and messages of one case cannot show
        // up in the next.
        RainScene scene;
        ServerObject* rain = scene.rain();
        const int32_t id = rain->getRuntimeId();
        const ObjectId objectId = rain->getObjectId();
        // The two helpers return different pointer types, so one branch is cast to the common base
        // to give the conditional a single type.
        ServerObject* toucher = c.toucherType == 0
                                    ? static_cast<ServerObject*>(addCharacter(scene.grid.level(), Vector2(32.0f, 10.0f), 0))
                                    : addToucher(scene.grid.level(), Vector2(32.0f, 10.0f), c.toucherType);
        serverFrame(scene.world);
        const auto collected = sentMessages<CollectedDiamondRainPacket>();
        const auto& removed = game().getRemovedIds();
        if (c.collects) {
            ASSERT_EQ(collected.size(), 1u);
            EXPECT_EQ(collected[0]->collectorId, uint32_t(toucher->getRuntimeId()));
            // The packet carries the rain's own id, not that of the first diamond, which is one
            // higher.
            EXPECT_EQ(collected[0]->firstId, uint32_t(id));
            EXPECT_FALSE(collected[0]->isForLocalClient());
            EXPECT_EQ(sentSounds(), std::vector<uint32_t>{uint32_t(SoundEffect::DiamondRain)});
            EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
            EXPECT_TRUE(containsObjectId(removed, objectId));
        } else {
            EXPECT_TRUE(collected.empty());
            EXPECT_NE(Server::getInstance().findObject(id), nullptr);
            EXPECT_TRUE(removed.empty());
        }
    }
}

TEST(ServerDiamondRain, FactoriesMadeAfterTheRegistrationMakeRainsAndTrinksWithNewIds)
{
    ServerWorld world;
    FlowState flow(false);
    GridLevel grid(64, 40);
    registerCollectableMakers();
    ServerObjectCollection collection;
    ServerObjectFactory factory(&collection);
    DiamondLocationData place(Vector2(10.0f, 10.0f), 0.0f);
    TrinkData trink(Vector2(20.0f, 10.0f), "cheat");
    // Asking for the next id uses it up, hence the + 1: if the call returns 50, the rain gets 51.
    const int32_t next = ServerObject::nextRuntimeId() + 1;
    ServerObject* rain = factory.create(grid.level(), &place, 3);
    ASSERT_NE(dynamic_cast<ServerDiamondRain*>(rain), nullptr);
    EXPECT_EQ(rain->getRuntimeId(), next);
    ServerObject* secret = factory.create(grid.level(), &trink, 3);
    ASSERT_NE(dynamic_cast<ServerTrink*>(secret), nullptr);
    // The rain's diamonds lie between the two objects: with the rain at 51 the trink gets 52 +
    // DIAMOND_RAIN_NR_DIAMONDS.
    EXPECT_EQ(secret->getRuntimeId(), next + 1 + DIAMOND_RAIN_NR_DIAMONDS);
    EXPECT_EQ(static_cast<ServerTrink*>(secret)->getTheme(), "cheat");
    // The objects were made from pointers to the two records, which are declared after the
    // collection and so destroyed before it; clearing first lets the objects go while their
    // records still exist.
    collection.clear();
    // Makers are registered with the class, not with one factory, so they would stay in place for
    // later tests.
    for (int32_t type : {6, 12}) {
        ServerObjectFactory::registerMaker(type, nullptr);
    }
}

} // namespace
