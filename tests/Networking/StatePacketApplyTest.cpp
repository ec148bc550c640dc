/*
 * Checks how an incoming state message is routed: to an existing client object, to the creation of
 * a new one, or nowhere when the server's object is dead. Two doubles stand in for the client's
 * store and the server's dead test, registered through static hooks before each test and removed
 * after it. The store writes each request down as text, so a test compares the whole sequence,
 * order included. Objects 7 and 8 exist on both sides, and only 8 is dead on the server.
 */
#include "Networking/ClientObjectStore.h"
#include "Networking/MessageFactory.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/ServerStatePacket.h"

#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

// The client and server objects as these tests' doubles know them.
class ClientObject
{
public:
    uint32_t runtimeId = 0;
};

class ServerObject
{
public:
    bool killed = false;
};

namespace {

// Records what the state messages asked of the client side.
class RecordingStore : public ClientObjectStore
{
public:
    ClientObject* findObject(uint32_t runtimeId) override
    {
        auto found = objects.find(runtimeId);
        return found != objects.end() ? &found->second : nullptr;
    }
    void createObjectFromState(const StatePacket& packet, float) override
    {
        // Only records the request and adds nothing to objects, so the same id is still unknown to
        // the next message.
        calls.push_back("create " + std::to_string(packet.runtimeId));
    }
    void removeObject(uint32_t runtimeId) override { calls.push_back("remove " + std::to_string(runtimeId)); }
    void applyState(ClientObject& object, const StatePacket& packet, float dt) override
    {
        // std::to_string prints six decimals, which is why the expected lines end in "dt
        // 0.500000".
        calls.push_back("apply " + std::to_string(object.runtimeId) + " " + packet.toString() + " dt " +
                        std::to_string(dt));
    }

    std::map<uint32_t, ClientObject> objects;
    std::vector<std::string> calls;
};

class RecordingServer : public ServerDeadTest
{
public:
    ServerObject* findById(uint32_t runtimeId) override
    {
        auto found = objects.find(runtimeId);
        // Null means the server does not have the object, which is a different answer from having
        // it dead.
        return found != objects.end() ? &found->second : nullptr;
    }
    bool isKilled(ServerObject& object) override { return object.killed; }

    std::map<uint32_t, ServerObject> objects;
};

class StatePacketApply : public testing::Test
{
protected:
    void SetUp() override
    {
        store.objects[7].runtimeId = 7;
        store.objects[8].runtimeId = 8;
        server.objects[7].killed = false;
        server.objects[8].killed = true;
        ClientObjectStore::registerStore(&store);
        ServerDeadTest::registerTest(&server);
    }
    void TearDown() override
    {
        // The hooks point at members of this fixture, which is destroyed after the test, so they
        // must not stay registered.
        ClientObjectStore::registerStore(nullptr);
        ServerDeadTest::registerTest(nullptr);
    }

    static TrinkPacket trinkWithId(uint32_t runtimeId)
    {
        TrinkPacket trink;
        trink.runtimeId = runtimeId;
        return trink;
    }

    RecordingStore store;
    RecordingServer server;
};

TEST_F(StatePacketApply, AppliesToAKnownObjectCreatesAnUnknownAndSkipsADeadOne)
{
    TrinkPacket known = trinkWithId(7);
    TrinkPacket unknown = trinkWithId(9);
    TrinkPacket dead = trinkWithId(8);
    ServerStatePacket serverState(ObjectType::Trink);
    serverState.runtimeId = 7;
    // The packets live on the stack and are passed by address, so the call must not take ownership
    // of them.
    applyMessages({&known, &unknown, &dead, &serverState}, 0.5f);
    // Four messages leave two lines: 8 is dead on the server although the store knows it, and the
    // server's own state for 7 asks nothing of the store.
    const std::vector<std::string> expected = {"apply 7 StateUpdate Trink id: 7 dt 0.500000", "create 9"};
    EXPECT_EQ(store.calls, expected);
}

TEST_F(StatePacketApply, AppliesWhenTheServerDoesNotHaveTheObject)
{
    // Object 8 was dead on the server; with its entry gone there is nothing left to call dead, so
    // the state applies.
    server.objects.clear();
    TrinkPacket known = trinkWithId(8);
    known.apply(0.25f);
    const std::vector<std::string> expected = {"apply 8 StateUpdate Trink id: 8 dt 0.250000"};
    EXPECT_EQ(store.calls, expected);
}

// The seams left empty: without a dead test every state applies; without a store nothing happens.
// Each empty seam is logged once however often it is met.
TEST_F(StatePacketApply, EmptySeamsAreLoggedOnceAndChangeNothingFurther)
{
    ServerDeadTest::registerTest(nullptr);
    TrinkPacket dead = trinkWithId(8);
    dead.apply(0.0f);
    dead.apply(0.0f);
    EXPECT_EQ(store.calls.size(), 2u);

    ClientObjectStore::registerStore(nullptr);
    dead.apply(0.0f);
    EXPECT_EQ(store.calls.size(), 2u);
    // Id 9 is not in the fixture's store and would have been recorded as a creation had the store
    // still been registered.
    trinkWithId(9).apply(0.0f);
    EXPECT_EQ(store.calls.size(), 2u);

    // By now each empty seam has been met at least twice, so a count of one shows that the repeat
    // was not logged. The lines must already be in the file, not in a buffer.
    std::ifstream log(Log::getInstance().getPath());
    int storeLines = 0;
    int deadTestLines = 0;
    for (std::string line; std::getline(log, line);) {
        // The comparison adds 1 or 0, so a log line counts once even if it held the text twice.
        storeLines += line.find("No client object store") != std::string::npos;
        deadTestLines += line.find("No server dead test") != std::string::npos;
    }
    EXPECT_EQ(storeLines, 1);
    EXPECT_EQ(deadTestLines, 1);
}

} // namespace
