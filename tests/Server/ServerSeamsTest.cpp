#include "Server/ServerSeams.h"

#include "ServerTestObjects.h"

#include "Application/ServerServices.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/StatePacket.h"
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
