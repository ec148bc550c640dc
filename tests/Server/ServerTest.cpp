#include "Server/Server.h"

#include "ServerTestObjects.h"

#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TestObject* addLive(Journal* journal, int32_t runtimeId)
{
    auto object = std::make_unique<TestObject>(journal, 1, runtimeId);
    TestObject* live = object.get();
    Server::getInstance().getCollection()->add(std::move(object));
    Server::getInstance().getCollection()->flushPending();
    return live;
}

// A state message standing for an event: easy to tell apart by its runtime id.
std::unique_ptr<NetworkMessage> event(uint32_t mark, bool localOnly = true)
{
    auto message = std::make_unique<StatePacket>(ObjectType::Tuk);
    message->runtimeId = mark;
    message->setForLocalClient(localOnly);
    return message;
}

std::vector<uint32_t> eventMarks(const std::vector<NetworkMessage*>& messages)
{
    std::vector<uint32_t> marks;
    for (NetworkMessage* message : messages) {
        if (message->getType() == MessageType::StateUpdate) {
            marks.push_back(static_cast<StatePacket*>(message)->runtimeId);
        }
    }
    return marks;
}

TEST(Server, EventsQueuedBetweenUpdatesWaitForTheNextUpdate)
{
    ServerWorld world;
    Server& server = Server::getInstance();
    TestObject* object = addLive(nullptr, 300);
    object->onUpdate = [](TestObject&) { Server::getInstance().queueMessage(event(2)); };
    server.queueMessage(event(1));
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
    world.frame(0.01f);
    EXPECT_EQ(eventMarks(server.getOutgoingMessages(true)), (std::vector<uint32_t>{1, 2}));
    server.clearOutgoingMessages();
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
}

TEST(Server, OnlyMessagesForThePeerAreGivenWithoutLocalOnes)
{
    ServerWorld world;
    Server& server = Server::getInstance();
    server.queueMessage(event(1, true));
    server.queueMessage(event(2, false));
    server.queueMessage(event(3, true));
    world.frame(0.01f);
    EXPECT_EQ(eventMarks(server.getOutgoingMessages(true)), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(eventMarks(server.getOutgoingMessages(false)), (std::vector<uint32_t>{2}));
}

TEST(Server, APeersServerStateReachesOnlyAnUnlockedKnownObject)
{
    Journal journal;
    ServerWorld world;
    TestObject* object = addLive(&journal, 400);
    ServerStatePacket known;
    known.runtimeId = 400;
    ServerStatePacket unknown;
    unknown.runtimeId = 401;
    StatePacket otherType(ObjectType::Tuk);
    otherType.runtimeId = 400;
    Server::getInstance().applyPeerMessages({&known, &unknown, &otherType}, 0.01f);
    EXPECT_EQ(journal, (Journal{"server state 400"}));
    object->lockServerState(1.0f);
    Server::getInstance().applyPeerMessage(&known, 0.01f);
    EXPECT_EQ(journal, (Journal{"server state 400"}));
}

TEST(Server, ClearEmptiesTheWorldAndBothMessageLists)
{
    Journal journal;
    ServerWorld world;
    Server& server = Server::getInstance();
    addLive(&journal, 500);
    server.queueMessage(event(1));
    world.frame(0.01f);
    server.queueMessage(event(2));
    server.getCollection()->add(std::make_unique<TestObject>(&journal, 1, 501));
    server.clear();
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
    EXPECT_TRUE(server.getCollection()->getObjects().empty());
    EXPECT_EQ(journal, (Journal{"update 500", "deleted 500", "deleted 501"}));
    world.frame(0.01f);
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
}

} // namespace
