/*
 * Checks the hooks through which networking and application code reach the server world without
 * knowing it. registerServerSeams installs them; the tests then call the dead test, the server
 * services and the packet code and compare the answers with the objects in the Server singleton.
 * The hooks are global and outlast a test, so each test that installs them sets hooks back to null
 * at its end. The last test asks the services while none are installed.
 */
#include "Server/ServerSeams.h"

#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Application/ServerServices.h"
#include "Foundation/Constants.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/ServerTukPacket.h"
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
    // The mark is set by kill itself and can be read before any flush has removed the object.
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
    // The update also flushes, so the character added just above is live afterwards.
    services.update(0.01f);
    EXPECT_EQ(services.getPlayerCount(), 1);
    EXPECT_EQ(services.getObjects(), std::vector<ServerObject*>{pim});

    std::vector<NetworkMessage*> states = services.collectStatePackets(1);
    ASSERT_EQ(states.size(), 1u);
    // The messages come as plain pointers that now belong to the caller, so the test frees this
    // one.
    delete states[0];
    // Handed over to the services, so the test does not delete it. After an update the same
    // pointer comes out among the outgoing messages.
    auto* event = new StatePacket(ObjectType::Tuk);
    services.queueMessage(event);
    services.update(0.01f);
    EXPECT_EQ(services.getOutgoingMessages(true), std::vector<NetworkMessage*>{event});
    services.clearOutgoingMessages();

    // One update is enough to carry out the removal that kill queued. The pointer must not be used
    // after it.
    pim->kill(1);
    services.update(0.01f);
    EXPECT_EQ(services.getPlayerCount(), 0);
    EXPECT_TRUE(services.getObjects().empty());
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
    // There is no slot 3, so no character is made.
    EXPECT_EQ(factory.createPlayer(grid.level(), 0.0f, 0.0f, 3, 661, true), nullptr);
    Server::getInstance().getCollection()->add(std::make_unique<TestCharacter>(nullptr, 0, 662));
    Server::getInstance().getCollection()->flushPending();
    ASSERT_EQ(factory.getPlayer(1), lox);
    // createPlayer keeps the id it is given, whereas a character made from a record takes a fresh
    // one.
    EXPECT_EQ(lox->getRuntimeId(), 660);

    // Starts with values the character does not have, so the checks below show that the call
    // really wrote the position.
    Vector2 position(-1.0f, -1.0f);
    ASSERT_TRUE(services.getPlayerPosition(1, position));
    EXPECT_EQ(position, lox->getBox()->getPosition());
    EXPECT_FLOAT_EQ(position.x, 12.0f);
    // Slot 0 holds a character without a box, and slot 2 holds none at all; the answer is false
    // for both.
    EXPECT_FALSE(services.getPlayerPosition(0, position));
    EXPECT_FALSE(services.getPlayerPosition(2, position));
    Server::getInstance().getCollection()->removeByRuntimeId(660);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_FALSE(services.getPlayerPosition(1, position));
    setServerServices(nullptr);
    ServerDeadTest::registerTest(nullptr);
}

// A character running at a flow level's speed limit keeps that limit through the peer's bytes while
// the game is in flow mode; in a normal level the limit's range ends at the normal top speed.
TEST(ServerSeams, TheSpeedLimitGoesOverTheRangeOfTheGamesMode)
{
    registerServerSeams();
    const float flowSpeed = 0.9f * TUKPHYSICS_FLOW_MAX_SPEED_X;
    // The test depends on this gap: if the flow speed lay within the normal range, both modes
    // would give back the same value.
    ASSERT_GT(flowSpeed, TUKPHYSICS_MAX_SPEED_X + 1.0f);
    struct Case
    {
        bool flow;
        float expected;
    };
    for (const Case& c : {Case{true, flowSpeed}, Case{false, TUKPHYSICS_MAX_SPEED_X}}) {
        SCOPED_TRACE(c.flow ? "flow mode" : "normal");
        // Sets the mode for this pass only. Writing and reading have to happen in the same mode,
        // since both use its range.
        FlowState game(c.flow);
        ServerTukPacket sent;
        sent.runtimeId = 5;
        sent.maxSpeedX = flowSpeed;
        NetworkBuffer bytes(0x7FFF);
        sent.write(bytes);
        NetworkBuffer received(bytes.getData(), bytes.size(), false);
        const std::unique_ptr<NetworkMessage> rebuilt = createMessage(received);
        ASSERT_NE(rebuilt, nullptr);
        // The limit is rounded on its way through the bytes, hence a tolerance, which is scaled to
        // the wider flow range. The cast relies on createMessage having rebuilt the type that was
        // written.
        EXPECT_NEAR(static_cast<const ServerTukPacket&>(*rebuilt).maxSpeedX, c.expected,
                    TUKPHYSICS_FLOW_MAX_SPEED_X / 254.0f);
    }
    ServerTukPacket::setFlowModeQuery(nullptr);
    setServerServices(nullptr);
    ServerDeadTest::registerTest(nullptr);
}

TEST(ServerSeams, WhileEmptyTheServerServicesAnswerNone)
{
    setServerServices(nullptr);
    // A reference comes back even when no services are set, so callers need no null check; they
    // get zero counts and empty lists.
    ServerServices& services = getServerServices();
    // With no network library either, nothing frees or keeps the message.
    StatePacket event(ObjectType::Tuk);
    services.queueMessage(&event);
    EXPECT_TRUE(services.getOutgoingMessages(true).empty());
    EXPECT_TRUE(services.collectStatePackets(1).empty());
    EXPECT_TRUE(services.getOutgoingMessages(true).empty());
    EXPECT_EQ(services.getPlayerCount(), 0);
    EXPECT_TRUE(services.getObjects().empty());
    EXPECT_TRUE(services.getObjectIds().empty());
}

} // namespace
