/*
 * Exercises the Server singleton: what it sends, what it does with a peer's messages and how
 * objects enter and leave its collection. The usual test opens with a ServerWorld, which clears
 * the singleton, adds a TestObject, runs an update or a flush and compares the outgoing messages
 * or the journal. Additions and removals wait for a flush and queued events for an update, so the
 * order of these calls decides what a test can see. A Journal is declared before the ServerWorld,
 * because the world's destructor deletes the remaining objects and they still write to it.
 */
#include "Server/Server.h"

#include "ServerTestObjects.h"

#include "Application/Console.h"
#include "Foundation/Constants.h"
#include "Foundation/ObjectId.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ServerStatePacket.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Networking/StatePacket.h"
#include "Server/CollisionManager.h"
#include "Server/MachineManager.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "scene/PSceneModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The flush makes the object live at once. The collection owns it, so the returned pointer is good
// only until the object is removed or the server cleared.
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

// Keeps the order of the list and passes over other messages, such as destructions. The type check
// must come before the cast, which is unchecked.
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

// The collection tells the machine manager of an object before the collision manager: a machine part
// that leaves is out of its machine when the contacts forget its box.
TEST(Server, TheCollectionsListenersComeInTheirOrder)
{
    Server& server = Server::getInstance();
    ServerObjectCollection* collection = server.getCollection();
    // The lists are compared element by element, so a listener too many, too few or out of place
    // fails the test.
    const std::vector<ICollectionListener*> expected = {collection, &server, server.getFactory(),
                                                        server.getMachineManager(),
                                                        server.getCollisionManager()};
    EXPECT_EQ(collection->getListeners(), expected);
}

// The "Server" entry of the debug group "Game Objects" lists the live objects while the console is
// open, and keeps what it showed while it is closed.
TEST(Server, TheOpenConsoleListsTheLiveObjects)
{
    ServerWorld world;
    // The console's scene and text are nodes of an engine database.
    static_cast<void>(Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()));
    // The engine must run before console.init makes nodes in it, and it is terminated only after
    // console.release.
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    // These flags are global, so their values are kept here and put back at the end for the tests
    // that follow.
    const bool enabled = DEBUGGING_ENABLE_CONSOLE;
    const bool disabled = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    DEBUGGING_ENABLE_CONSOLE = true;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    Console& console = Console::getInstance();
    console.init();
    console.show();
    ASSERT_TRUE(console.isOpen());
    const StatsGroup* group = Stats::getInstance().getGroup("Game Objects");
    ASSERT_NE(group, nullptr);
    const StatsEntry* entry = nullptr;
    for (const auto& candidate : group->getEntries()) {
        if (candidate->getName() == "Server") {
            entry = candidate.get();
        }
    }
    ASSERT_NE(entry, nullptr);
    addLive(nullptr, 31);
    world.frame(0.01f);
    EXPECT_EQ(entry->getValueText(), "31B ");
    console.hide();
    // Object 32 is now live as well, but the console is hidden, so the text still names 31 alone.
    addLive(nullptr, 32);
    world.frame(0.01f);
    EXPECT_EQ(entry->getValueText(), "31B ") << "closed, the entry is not refreshed";
    console.release();
    DEBUGGING_ENABLE_CONSOLE = enabled;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = disabled;
    Ruviv::terminate();
}

TEST(Server, EventsQueuedBetweenUpdatesWaitForTheNextUpdate)
{
    ServerWorld world;
    Server& server = Server::getInstance();
    TestObject* object = addLive(nullptr, 300);
    // Queued from within the update, this event still goes out in the same frame, behind the one
    // queued earlier.
    object->onUpdate = [](TestObject&) { Server::getInstance().queueMessage(event(2)); };
    server.queueMessage(event(1));
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
    world.frame(0.01f);
    EXPECT_EQ(eventMarks(server.getOutgoingMessages(true)), (std::vector<uint32_t>{1, 2}));
    // Reading the outgoing list does not empty it; this call does.
    server.clearOutgoingMessages();
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
}

TEST(Server, OnlyMessagesForThePeerAreGivenWithoutLocalOnes)
{
    ServerWorld world;
    Server& server = Server::getInstance();
    // Events 1 and 3 are for the local client only, event 2 is not. Asking with true gives all
    // three in queue order, and asking with false afterwards still finds 2, so the first reading
    // took nothing away.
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
    // This packet has the id of the live object but is a plain state packet, so a matching id
    // alone does not reach applyServerStatePacket.
    StatePacket otherType(ObjectType::Tuk);
    otherType.runtimeId = 400;
    Server::getInstance().applyPeerMessages({&known, &unknown, &otherType}, 0.01f);
    EXPECT_EQ(journal, (Journal{"server state 400"}));
    // No update runs after this, so the lock is still in force when the known packet comes again,
    // and the journal keeps its single line.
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
    // Event 1 becomes outgoing in the frame, while event 2 stays queued and object 501 stays
    // pending, so clear has something to empty in each place.
    server.queueMessage(event(1));
    world.frame(0.01f);
    server.queueMessage(event(2));
    server.getCollection()->add(std::make_unique<TestObject>(&journal, 1, 501));
    server.clear();
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
    EXPECT_TRUE(server.getCollection()->getObjects().empty());
    // Object 501 was never flushed in, so it is deleted without an update.
    EXPECT_EQ(journal, (Journal{"update 500", "deleted 500", "deleted 501"}));
    // This frame would bring out event 2 if clear had left it in the queue.
    world.frame(0.01f);
    EXPECT_TRUE(server.getOutgoingMessages(true).empty());
}

// The level seam's double: records the peer's level object requests.
class RecordingLevel : public LevelServices
{
public:
    // The destructor sets the services to null and does not restore earlier ones, so these doubles
    // must not overlap.
    RecordingLevel() { setLevelServices(this); }
    ~RecordingLevel() override { setLevelServices(nullptr); }
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool isCellInBounds(const Level&, int32_t, int32_t, int32_t) override { return true; }
    int32_t getCellKindAt(const Level&, float, float) override { return 0; }
    int32_t getTileKindAt(const Level&, float, float) override { return 1; }
    Rectanglei getSplitRectAt(const Level&, float, float) override { return Rectanglei(); }
    void spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId) override
    {
        requests.push_back(id.describe() + " as " + std::to_string(runtimeId));
    }

    std::vector<std::string> requests;
};

TEST(Server, ConstructionAndDestructionMessagesFollowModeSyncModeAndAuthority)
{
    // A construction message needs mode 1, authority and sync mode 1. A destruction message is
    // made in every row, but it is for the local client only when the sync mode is 2 or the
    // authority is missing.
    const struct
    {
        int32_t mode;
        bool authority;
        int32_t syncMode;
        bool construction;
        bool destructionLocalOnly;
    } cases[] = {
        {0, true, 1, false, false}, {0, true, 2, false, true},  {0, true, 3, false, false},
        {1, true, 1, true, false},  {1, true, 2, false, true},  {1, true, 3, false, false},
        {1, false, 1, false, true}, {1, false, 2, false, true}, {1, false, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " authority " << c.authority << " sync " << c.syncMode);
        ServerWorld world;
        // The second argument is the guest flag. In mode 0 the role has authority whatever the
        // flag, so the table has no mode 0 row without it.
        TestNetworkRole role(c.mode, !c.authority);
        Server& server = Server::getInstance();
        auto made = std::make_unique<TestObject>(nullptr, 1, 700);
        // The sync mode must be set before the flush, which decides by it whether to make a
        // construction message.
        made->setSyncMode(c.syncMode);
        ServerObject* object = made.get();
        server.getCollection()->add(std::move(made));
        server.getCollection()->flushPending();
        // Messages made by a flush are outgoing at once and need no update, unlike queued events.
        std::vector<NetworkMessage*> added = server.getOutgoingMessages(true);
        ASSERT_EQ(added.size(), c.construction ? 1u : 0u);
        if (c.construction) {
            auto* packet = static_cast<ConstructionPacket*>(added[0]);
            EXPECT_EQ(packet->getType(), MessageType::ObjectConstruction);
            EXPECT_EQ(packet->runtimeId, 700u);
            EXPECT_TRUE(packet->createOnPeer);
            EXPECT_FALSE(packet->isForLocalClient());
        }
        // Only the destruction message is then left to count after the removal. The pointers in
        // added must not be used from here on.
        server.clearOutgoingMessages();
        server.getCollection()->remove(object);
        server.getCollection()->flushPending();
        std::vector<NetworkMessage*> removed = server.getOutgoingMessages(true);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0]->getType(), MessageType::ObjectDestruction);
        EXPECT_EQ(static_cast<DestructionPacket*>(removed[0])->runtimeId, 700u);
        EXPECT_EQ(removed[0]->isForLocalClient(), c.destructionLocalOnly);
    }
}

TEST(Server, AConstructionMessageNamesItsLevelObject)
{
    // This record never gets an object id, so the packet in the last check has a level object that
    // is not valid.
    const ObjectData record(1, Vector2(), 0.0f);
    ObjectData placed(1, Vector2(), 0.0f);
    placed.setObjectId(ObjectId("w1_1_a", 4));
    for (int32_t syncMode : {1, 2, 3}) {
        SCOPED_TRACE(syncMode);
        TestObject object(nullptr, 1, 710, &placed);
        object.setSyncMode(syncMode);
        std::unique_ptr<ConstructionPacket> packet = object.makeConstructionPacket();
        EXPECT_EQ(packet->levelObject, ObjectId("w1_1_a", 4));
        // The level object and the runtime id are named in all three sync modes, but only sync
        // mode 1 asks the peer to create the object.
        EXPECT_EQ(packet->createOnPeer, syncMode == 1);
        EXPECT_EQ(packet->runtimeId, 710u);
    }
    EXPECT_FALSE(TestObject(nullptr, 1, 711, &record).makeConstructionPacket()->levelObject.valid);
}

TEST(Server, AnEventQueuedDuringTheUpdateComesAfterBothFlushesMessages)
{
    Journal journal;
    ServerWorld world;
    Server& server = Server::getInstance();
    TestObject* doomed = addLive(&journal, 720);
    // The object kills itself in its own update and is flushed out within the same frame, so its
    // destruction message belongs to this frame's list.
    doomed->onUpdate = [](TestObject& self) {
        Server::getInstance().queueMessage(event(2));
        self.kill(0);
    };
    server.queueMessage(event(1));
    world.frame(0.01f);
    std::vector<NetworkMessage*> messages = server.getOutgoingMessages(true);
    ASSERT_EQ(messages.size(), 3u);
    // The destruction comes first although event 1 was queued before the frame began: the flushes
    // write straight to the list and the queued events are added behind.
    EXPECT_EQ(messages[0]->getType(), MessageType::ObjectDestruction);
    EXPECT_EQ(eventMarks(messages), (std::vector<uint32_t>{1, 2}));
}

TEST(Server, PeerDestructionsRemoveKnownObjectsAtTheNextFlushAndIgnoreOthers)
{
    Journal journal;
    ServerWorld world;
    Server& server = Server::getInstance();
    addLive(&journal, 730);
    DestructionPacket unknown(731);
    DestructionPacket known(730);
    server.applyPeerMessages({&unknown}, 0.01f);
    server.getCollection()->flushPending();
    EXPECT_NE(server.findObject(730), nullptr);
    // This only marks the object for removal. It can still be found until the flush, which deletes
    // it and so writes the journal line.
    server.applyPeerMessages({&known}, 0.01f);
    EXPECT_NE(server.findObject(730), nullptr);
    server.getCollection()->flushPending();
    EXPECT_EQ(server.findObject(730), nullptr);
    EXPECT_EQ(journal, (Journal{"deleted 730"}));
}

TEST(Server, OnlyAPeerConstructionOfALevelObjectGoesToTheLevel)
{
    ServerWorld world;
    RecordingLevel level;
    ConstructionPacket fromLevel;
    fromLevel.levelObject = ObjectId("w1_1_b", 2);
    fromLevel.runtimeId = 740;
    fromLevel.createOnPeer = true;
    // The copy differs in createOnPeer alone, so that flag is what keeps it from the level. It
    // stands first in the list, which also shows that passing it over does not stop the next
    // message.
    ConstructionPacket other = fromLevel;
    other.createOnPeer = false;
    Server::getInstance().applyPeerMessages({&other, &fromLevel}, 0.01f);
    EXPECT_EQ(level.requests, (std::vector<std::string>{"w1_1_b, object 2 as 740"}));
}

TEST(Server, OnlyTheOnlineHostTellsThePeerOfEnabledChanges)
{
    const struct
    {
        int32_t mode;
        bool guest;
        std::vector<bool> expected;
    } cases[] = {{0, false, {}}, {1, true, {}}, {1, false, {false, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " guest " << c.guest);
        ServerWorld world;
        TestNetworkRole role(c.mode, c.guest);
        TestObject* object = addLive(nullptr, 750);
        // Only the addresses of these two are used, as the keys of two separate holders that
        // disable the object.
        int a = 0;
        int b = 0;
        // Six calls give two messages. The first disable tells false and the second only adds a
        // holder. Enabling with the first key leaves the other holding, and repeating it changes
        // nothing. Enabling with the second key frees the object and tells true, and its repeat is
        // silent.
        object->disable(&a);
        object->disable(&b);
        object->enable(&a);
        object->enable(&a);
        object->enable(&b);
        object->enable(&b);
        Server::getInstance().update(0.01f);
        std::vector<bool> told;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            if (message->getType() == MessageType::ObjectEnabled) {
                const auto* packet = static_cast<ObjectEnabledChangedPacket*>(message);
                EXPECT_EQ(packet->runtimeId, 750u);
                EXPECT_FALSE(packet->isForLocalClient());
                told.push_back(packet->enabled);
            }
        }
        EXPECT_EQ(told, c.expected);
    }
}

} // namespace
