#include "Server/ServerSeams.h"

#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Application/ServerServices.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/StatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ServerSeams, TheDeadTestFindsLiveObjectsAndTheirKilledMark)
{
    ServerWorld world;
    registerServerSeams();
    ServerDeadTest* test = ServerDeadTest::get();
    ASSERT_NE(test, nullptr);
    auto made = std::make_unique<TestObject>(nullptr, 4, 640);
    TestObject* object = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    EXPECT_EQ(test->findById(640), nullptr);
    Server::getInstance().getCollection()->flushPending();
    ASSERT_EQ(test->findById(640), object);
    EXPECT_FALSE(test->isKilled(*object));
    object->kill(1);
    EXPECT_TRUE(test->isKilled(*object));
    ServerDeadTest::registerTest(nullptr);
}

TEST(ServerSeams, TheServerServicesReachTheServerWorld)
{
    ServerWorld world;
    registerServerSeams();
    ServerServices& services = getServerServices();
    auto made = std::make_unique<TestCharacter>(nullptr, 0, 650);
    ServerObject* pim = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    services.update(0.01f);
    EXPECT_EQ(services.getPlayer(0), pim);
    EXPECT_EQ(services.getPlayers(), std::vector<ServerObject*>{pim});
    EXPECT_EQ(services.getObjects(), std::vector<ServerObject*>{pim});

    std::vector<NetworkMessage*> states = services.collectStatePackets(1);
    ASSERT_EQ(states.size(), 1u);
    delete states[0];
    auto* event = new StatePacket(ObjectType::Tuk);
    services.queueMessage(event);
    services.update(0.01f);
    EXPECT_EQ(services.getOutgoingMessages(true), std::vector<NetworkMessage*>{event});
    services.clearOutgoingMessages();

    services.kill(*pim, 1);
    services.update(0.01f);
    EXPECT_EQ(services.getPlayer(0), nullptr);
    setServerServices(nullptr);
    ServerDeadTest::registerTest(nullptr);
}

// The respawn logic follows the characters by their boxes: a character made while the game runs has
// one at its position; a missing slot or a character without a box has no position.
TEST(ServerSeams, ThePlayerPositionIsTheBoxOfTheCharacterInTheSlot)
{
    ServerWorld world;
    GridLevel grid(40, 20);
    registerServerSeams();
    ServerServices& services = getServerServices();
    ServerObjectFactory& factory = *Server::getInstance().getFactory();
    ServerObject* lox = factory.createPlayer(grid.level(), 12.0f, 8.0f, 1, 660, true);
    ASSERT_NE(lox, nullptr);
    EXPECT_EQ(factory.createPlayer(grid.level(), 0.0f, 0.0f, 3, 661, true), nullptr);
    Server::getInstance().getCollection()->add(std::make_unique<TestCharacter>(nullptr, 0, 662));
    Server::getInstance().getCollection()->flushPending();
    ASSERT_EQ(factory.getPlayer(1), lox);
    EXPECT_EQ(lox->getRuntimeId(), 660);

    Vector2 position(-1.0f, -1.0f);
    ASSERT_TRUE(services.getPlayerPosition(1, position));
    EXPECT_EQ(position, lox->getBox()->getPosition());
    EXPECT_FLOAT_EQ(position.x, 12.0f);
    EXPECT_FALSE(services.getPlayerPosition(0, position));
    EXPECT_FALSE(services.getPlayerPosition(2, position));
    Server::getInstance().getCollection()->removeByRuntimeId(660);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_FALSE(services.getPlayerPosition(1, position));
    setServerServices(nullptr);
    ServerDeadTest::registerTest(nullptr);
}

TEST(ServerSeams, WhileEmptyTheServerServicesAnswerNone)
{
    setServerServices(nullptr);
    ServerServices& services = getServerServices();
    // With no network library either, nothing frees or keeps the message.
    StatePacket event(ObjectType::Tuk);
    services.queueMessage(&event);
    EXPECT_TRUE(services.getOutgoingMessages(true).empty());
    EXPECT_TRUE(services.collectStatePackets(1).empty());
    EXPECT_TRUE(services.getOutgoingMessages(true).empty());
    EXPECT_TRUE(services.getPlayers().empty());
    EXPECT_EQ(services.getPlayer(0), nullptr);
    EXPECT_FALSE(services.getObjectId(TestObject(nullptr)).valid);
}

} // namespace
