/*
 * Checks what a ServerObject does by itself and together with the server's collection: ids,
 * disabling, spawn delay, killing, handles, riders, update order and state messages. Tests that
 * need a live object add one through addLive, run frames with ServerWorld and read the journal
 * that the object writes. Tests of plain counters and timers call update on an object of their own
 * that is in no collection.
 */
#include "Server/ServerObject.h"

#include "ServerTestObjects.h"

#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Adds a test object to the server's world and flushes, so it is live.
TestObject* addLive(Journal* journal, int32_t type = 1, int32_t runtimeId = -1,
                    const ObjectData* data = nullptr)
{
    // A runtime id of -1 lets the object take the next free one. The collection owns the object,
    // so the returned pointer is good only until the flush that carries out its removal.
    auto object = std::make_unique<TestObject>(journal, type, runtimeId, data);
    TestObject* live = object.get();
    Server::getInstance().getCollection()->add(std::move(object));
    Server::getInstance().getCollection()->flushPending();
    return live;
}

size_t countOf(const Journal& journal, const std::string& line)
{
    // std::count returns a signed number; the cast lets the result be compared with unsigned
    // values such as 1u.
    return size_t(std::count(journal.begin(), journal.end(), line));
}

TEST(ServerObject, ObjectsWithoutAGivenIdTakeConsecutiveIds)
{
    TestObject first(nullptr);
    TestObject second(nullptr);
    TestObject given(nullptr, 1, 900);
    EXPECT_EQ(second.getRuntimeId(), first.getRuntimeId() + 1);
    EXPECT_EQ(given.getRuntimeId(), 900);
    // The object with the given id 900 has not moved the counter: the next id still follows that
    // of the second object.
    EXPECT_EQ(ServerObject::nextRuntimeId(), second.getRuntimeId() + 1);
}

TEST(ServerObject, DisablingTokensFormASet)
{
    // Only the addresses of these two serve as tokens; their values are not read.
    int a = 0;
    int b = 0;
    const struct
    {
        const char* steps; // d/e then the token: "da" disables with a, "eb" enables b
        // "da da ea" ends enabled, because disabling twice with one token counts once. "da db ea"
        // stays disabled, because b is still in the set. "dn" uses the null pointer, which is a
        // token like the others.
        bool enabled;
    } cases[] = {
        {"", true},   {"da", false}, {"da da ea", true}, {"da db ea", false}, {"da db ea eb", true},
        {"eb", true}, {"dn", false}, {"dn en", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        TestObject object(nullptr);
        const std::string steps = c.steps;
        // Each step is two letters and a blank, hence the stride of 3. For "da db ea" the steps
        // start at 0, 3 and 6; the empty string runs none.
        for (size_t at = 0; at + 1 < steps.size(); at += 3) {
            const char name = steps[at + 1];
            const void* token = name == 'a'   ? static_cast<const void*>(&a)
                                : name == 'b' ? static_cast<const void*>(&b)
                                              : nullptr;
            if (steps[at] == 'd') {
                object.disable(token);
            } else {
                object.enable(token);
            }
        }
        EXPECT_EQ(object.isEnabled(), c.enabled);
    }
}

TEST(ServerObject, SpawnDelayKeepsTheObjectDisabledUntilItsTimerFinishes)
{
    ServerWorld world;
    const struct
    {
        float delay;
        // With a delay of 2.0 the timer stands at 0.6, 1.2, 1.8 and 2.4 s after the first four
        // frames. It finishes in the fourth, and the first update comes in the fifth.
        int framesDisabled; // frames of 0.6 s before the object is first updated
    } cases[] = {{0.0f, 0}, {2.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        Journal journal;
        const ObjectData record(1, Vector2(), c.delay);
        TestObject* object = addLive(&journal, 1, -1, &record);
        EXPECT_EQ(object->isEnabled(), c.delay == 0.0f);
        int frame = 0;
        // The journal stays empty until the object is updated. The limit of 20 frames ends the
        // loop if that does not happen.
        while (journal.empty() && frame < 20) {
            world.frame(0.6f);
            ++frame;
        }
        // The last frame counted is the one with the update, so it is taken off.
        EXPECT_EQ(frame - 1, c.framesDisabled);
        EXPECT_TRUE(object->isEnabled());
        // The object writes to the journal of this pass, so it has to be gone before that journal
        // goes out of scope.
        Server::getInstance().clear();
    }
}

TEST(ServerObject, OnTheGuestARemotelyDisabledObjectSkipsItsUpdateButNotItsSpawnTimer)
{
    for (bool guest : {true, false}) {
        SCOPED_TRACE(guest ? "guest" : "host");
        // Declared before the world and so destroyed after it: objects that are still live hold a
        // pointer to it.
        Journal journal;
        ServerWorld world;
        TestNetworkRole role(1, guest);
        const ObjectData record(1, Vector2(), 0.5f);
        TestObject* object = addLive(&journal, 1, -1, &record);
        Server::getInstance().getCollection()->markRemotelyDisabled(object->getRuntimeId());
        // Four frames make 1.0 s, twice the spawn delay of 0.5 s. The object is enabled by then on
        // both sides, so an empty journal on the guest can only come from the remote mark. The
        // host pays no heed to that mark.
        for (int frame = 0; frame < 4; ++frame) {
            world.frame(0.25f);
        }
        EXPECT_TRUE(object->isEnabled());
        EXPECT_EQ(journal.empty(), guest);
        Server::getInstance().getCollection()->clearRemotelyDisabled(object->getRuntimeId());
        world.frame(0.25f);
        EXPECT_FALSE(journal.empty());
    }
}

TEST(ServerObject, KillingTwiceTellsOnKilledOnceAndRemovesOnce)
{
    Journal journal;
    ServerWorld world;
    TestObject* object = addLive(&journal, 4, 31);
    // kill queues the removal itself. The first cause is the one reported; the second call changes
    // nothing.
    object->kill(2);
    object->kill(3);
    EXPECT_TRUE(object->isKilled());
    Server::getInstance().getCollection()->flushPending();
    // A second flush would bring to light a removal that had been queued twice.
    Server::getInstance().getCollection()->flushPending();
    EXPECT_EQ(journal, (Journal{"killed 31 cause 2", "deleted 31"}));
}

TEST(ServerObject, AHandleOfAGoneObjectResolvesToNull)
{
    ServerWorld world;
    TestObject* object = addLive(nullptr);
    const ServerObjectHandle handle(object);
    const ServerObjectHandle other(object);
    EXPECT_EQ(handle.resolve(), object);
    EXPECT_EQ(ServerObjectHandle(nullptr).resolve(), nullptr);
    EXPECT_EQ(kNoObjectHandle.resolve(), nullptr);
    EXPECT_NE(handle, kNoObjectHandle);
    Server::getInstance().getCollection()->remove(object);
    // A removal is only queued until the flush, so the handle still finds the object here.
    EXPECT_EQ(handle.resolve(), object);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_EQ(handle.resolve(), nullptr);
    EXPECT_EQ(handle, other);
    // The handles are const and were unequal to kNoObjectHandle while the object lived. Equality
    // therefore goes by what a handle resolves to and can change when an object is deleted.
    EXPECT_EQ(handle, kNoObjectHandle);
}

TEST(ServerObject, RidersAreFoundThroughTheirHandles)
{
    ServerWorld world;
    TestObject* carrier = addLive(nullptr);
    TestObject* rider = addLive(nullptr);
    TestObject* second = addLive(nullptr);
    carrier->addRider(rider);
    carrier->addRider(second);
    // The same rider may be entered twice and is then listed twice, in the order of the calls. One
    // removeRider takes out both entries.
    carrier->addRider(rider);
    EXPECT_EQ(carrier->getRiders(), (std::vector<ServerObject*>{rider, second, rider}));
    carrier->removeRider(rider);
    EXPECT_EQ(carrier->getRiders(), (std::vector<ServerObject*>{second}));
    // This rider leaves the world without a call to removeRider. Its handle no longer resolves
    // after the flush, and getRiders leaves it out.
    Server::getInstance().getCollection()->remove(second);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_TRUE(carrier->getRiders().empty());
}

TEST(ServerObject, ARiderIsUpdatedAfterItsCarrierAndACycleUpdatesEachOnce)
{
    Journal journal;
    ServerWorld world;
    TestObject* rider = addLive(&journal, 1, 61);
    TestObject* carrier = addLive(&journal, 1, 62);
    addLive(&journal, 1, 63);
    ServerObjectCollection* collection = Server::getInstance().getCollection();
    // The first argument waits for the second. The objects were added as 61, 62, 63, so 61 pulls
    // 62 ahead of itself and 63 keeps its place.
    collection->addDependency(rider, carrier);
    world.frame(0.01f);
    EXPECT_EQ(journal, (Journal{"update 62", "update 61", "update 63"}));

    journal.clear();
    // Now each of the two waits for the other. The test leaves their order open and asks only that
    // both are updated once and that 63 still comes last.
    collection->addDependency(carrier, rider);
    world.frame(0.01f);
    EXPECT_EQ(countOf(journal, "update 61"), 1u);
    EXPECT_EQ(countOf(journal, "update 62"), 1u);
    EXPECT_EQ(journal.back(), "update 63");

    journal.clear();
    collection->removeDependency(carrier, rider);
    // The removal is carried out after the updates of the next frame, so 62 is updated once more
    // before it is deleted. In the second frame 61 runs although the object it depended on is
    // gone.
    collection->remove(carrier);
    world.frame(0.01f);
    world.frame(0.01f);
    EXPECT_EQ(journal,
              (Journal{"update 62", "update 61", "update 63", "deleted 62", "update 61", "update 63"}));
}

TEST(ServerObject, AnObjectAddedDuringAnUpdateJoinsAtTheSameFrameButIsUpdatedFromTheNext)
{
    Journal journal;
    ServerWorld world;
    TestObject* spawner = addLive(&journal, 1, 71);
    bool spawned = false;
    spawner->onUpdate = [&journal, &spawned](TestObject&) {
        if (!spawned) {
            spawned = true;
            Server::getInstance().getCollection()->add(std::make_unique<TestObject>(&journal, 2, 72));
        }
    };
    world.frame(0.01f);
    // The frame flushes after its updates: the new object is already live here but has missed the
    // update pass.
    EXPECT_NE(Server::getInstance().findObject(72), nullptr);
    EXPECT_EQ(journal, (Journal{"update 71"}));
    world.frame(0.01f);
    EXPECT_EQ(journal, (Journal{"update 71", "update 71", "update 72"}));
}

TEST(ServerObject, StateMessagesComeAtTheRateWithARandomPhase)
{
    ServerWorld world;
    TestObject object(nullptr);
    EXPECT_FLOAT_EQ(object.getStatePeriod(), 1.0f / 15.0f);
    EXPECT_TRUE(object.isStateDue());
    // A new object is due at once. Its countdown starts at a random point up to one period below
    // zero, which spreads the messages of objects made together.
    EXPECT_LE(object.getStateCountdown(), 0.0f);
    EXPECT_GE(object.getStateCountdown(), -1.0f / 15.0f);

    int due = 0;
    for (int frame = 0; frame < 600; ++frame) {
        object.update(1.0f / 60.0f);
        due += object.isStateDue() ? 1 : 0;
    }
    // 600 frames of 1/60 s are 10 s, and 15 messages a second make 150. The random phase can shift
    // the count by one.
    EXPECT_NEAR(due, 150, 1);

    // The phases of objects made one after the other differ.
    TestObject other(nullptr);
    TestObject third(nullptr);
    EXPECT_NE(other.getStateCountdown(), third.getStateCountdown());

    object.setStateRate(0.0f);
    // A rate of zero has no finite period; it becomes a million seconds instead of a division by
    // zero.
    EXPECT_FLOAT_EQ(object.getStatePeriod(), 1e6f);
}

TEST(ServerObject, AForcedStateUpdateIsDueAndReliableOnce)
{
    ServerWorld world;
    TestObject object(nullptr);
    // A new object starts out due. Two tiny updates take it past that state with hardly any of the
    // period used up.
    object.update(1e-4f);
    object.update(1e-4f);
    ASSERT_FALSE(object.isStateDue());
    object.forceStateUpdate(true);
    EXPECT_TRUE(object.isStateDue());
    std::unique_ptr<StatePacket> packet = object.collectStatePacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_TRUE(packet->isReliable());
    EXPECT_EQ(packet->runtimeId, uint32_t(object.getRuntimeId()));
    // The next update ends both the forced state and its reliability; collecting the message did
    // not.
    object.update(1e-4f);
    EXPECT_FALSE(object.isStateDue());
    EXPECT_FALSE(object.isStateReliable());
    // An object that is not due still makes a message when asked directly. Holding back messages
    // that are not due is left to the collecting in Server.
    EXPECT_FALSE(object.collectStatePacket()->isReliable());
}

struct CollectCase
{
    // Target 1 gets messages marked for the local client, whatever the sync mode, the due time and
    // the authority. Target 0 depends on all of these, and target 2 gets none.
    int32_t target;
    // For target 0, mode 3 sends the state message, modes 1 and 2 send the server state if the
    // object makes one, and modes 0 and 4 send nothing.
    int32_t syncMode;
    bool due;
    bool authority;
    bool enabled;
    bool makesServerState;
    int32_t type; // -1: no message
    bool localOnly;
};

TEST(ServerObject, CollectedStateMessagesFollowTargetSyncModeDueAuthorityAndEnabled)
{
    // The fourth case is the plain one for target 0: mode 3, due, with authority and enabled,
    // giving a message of type 2. The two cases after it each take away one condition, first due
    // and then authority, and expect nothing.
    const CollectCase cases[] = {
        {1, 3, false, true, true, false, 2, true},   {1, 1, false, false, true, true, 2, true},
        {1, 3, true, true, false, false, -1, false}, {0, 3, true, true, true, false, 2, false},
        {0, 3, false, true, true, false, -1, false}, {0, 3, true, false, true, false, -1, false},
        {0, 1, true, true, true, true, 1, false},    {0, 2, true, true, true, true, 1, false},
        {0, 2, true, true, true, false, -1, false},  {0, 2, true, true, false, true, -1, false},
        {0, 0, true, true, true, true, -1, false},   {0, 4, true, true, true, false, -1, false},
        {2, 3, true, true, true, true, -1, false},
    };
    int token = 0;
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " sync " << c.syncMode << " due " << c.due
                                        << " authority " << c.authority << " enabled " << c.enabled);
        ServerWorld world;
        // Authority is not set on the object; it follows from the network role, which must exist
        // before the messages are collected.
        TestNetworkRole role(c.authority ? 0 : 1, !c.authority);
        TestObject* object = addLive(nullptr);
        object->setSyncMode(c.syncMode);
        object->makesServerState = c.makesServerState;
        object->update(1e-4f);
        object->update(1e-4f);
        ASSERT_FALSE(object->isStateDue());
        if (c.due) {
            // Has to come after the two updates, because an update uses up the forced state.
            object->forceStateUpdate(false);
        }
        if (!c.enabled) {
            object->disable(&token);
        }
        std::vector<std::unique_ptr<NetworkMessage>> packets =
            Server::getInstance().collectStatePackets(c.target);
        if (c.type == -1) {
            EXPECT_TRUE(packets.empty());
            continue;
        }
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(int32_t(packets[0]->getType()), c.type);
        EXPECT_EQ(packets[0]->isForLocalClient(), c.localOnly);
    }
}

TEST(ServerObject, AServerStateMessageCarriesTheObjectsIdAndType)
{
    TestObject object(nullptr, 14, 88);
    EXPECT_EQ(object.collectServerStatePacket(), nullptr);
    object.makesServerState = true;
    std::unique_ptr<ServerStatePacket> packet = object.collectServerStatePacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->runtimeId, 88u);
    EXPECT_EQ(packet->objectType, ObjectType::Machine);
}

TEST(ServerObject, TheServerStateLockRunsForPingAndPeriodTimesTheFactor)
{
    TestObject object(nullptr);
    EXPECT_FALSE(object.isServerStateLocked());
    object.lockServerState(3.0f);
    EXPECT_TRUE(object.isServerStateLocked());
    // The lock lasts 3 times the state period of 1/15 s, which is 0.2 s, with no ping to add here.
    // After 0.19 s it still holds; after 0.21 s it is over.
    object.update(0.19f);
    EXPECT_TRUE(object.isServerStateLocked());
    object.update(0.02f);
    EXPECT_FALSE(object.isServerStateLocked());
}

TEST(ServerObject, AdvancingInStepsUsesTheTimeUp)
{
    const struct
    {
        float dt;
        // A short rest gets no update of its own: 0.15 s takes one update and 0.35 s takes three.
        // Any time above zero gives at least one, so 0.05 s does too.
        size_t updates;
    } cases[] = {{0.0f, 0}, {0.05f, 1}, {0.15f, 1}, {0.2f, 2}, {0.35f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        Journal journal;
        TestObject object(&journal, 1, 5);
        object.advanceInSteps(c.dt);
        EXPECT_EQ(countOf(journal, "update 5"), c.updates);
        int token = 0;
        object.disable(&token);
        // A disabled object runs no steps, so the count stays as it was.
        object.advanceInSteps(c.dt);
        EXPECT_EQ(countOf(journal, "update 5"), c.updates);
    }
}

} // namespace
