/*
 * Checks how the factory turns records into objects in the server's collection, and how its player
 * slots and lists follow what the collection announces. The fixture puts one recording maker into
 * the entries 0 to 15 of the shared factory. A test then calls create or adds objects to the
 * collection itself, flushes, and compares what the maker was given with what the factory and the
 * server can find.
 */
#include "Server/ServerObjectFactory.h"

#include "ServerTestObjects.h"

#include "Foundation/Log.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the recording maker was asked for: the type and the runtime id it was given.
std::vector<std::pair<int32_t, int32_t>> makerCalls;

// A plain function with no state of its own, so it notes its calls in makerCalls. Type 0 becomes a
// character with index 2, which is why the player made from a record is later looked up in slot 2.
std::unique_ptr<ServerObject> recordingMaker(Level*, ObjectData* data, int32_t runtimeId)
{
    makerCalls.emplace_back(data->getObjectType(), runtimeId);
    if (data->getObjectType() == 0) {
        return std::make_unique<TestCharacter>(nullptr, 2, runtimeId);
    }
    return std::make_unique<TestObject>(nullptr, data->getObjectType(), runtimeId, data);
}

// The factory belongs to the Server singleton and outlives each test, so the destructor empties
// the entries that the constructor filled. The list of calls is shared as well and starts empty
// for each test.
class ServerObjectFactoryTest : public testing::Test
{
protected:
    ServerObjectFactoryTest()
    {
        makerCalls.clear();
        for (int32_t type = 0; type < 16; ++type) {
            factory()->setMaker(type, recordingMaker);
        }
    }
    ~ServerObjectFactoryTest() override
    {
        for (int32_t type = 0; type < 16; ++type) {
            factory()->setMaker(type, nullptr);
        }
    }
    static ServerObjectFactory* factory() { return Server::getInstance().getFactory(); }
    static void flush() { Server::getInstance().getCollection()->flushPending(); }

    // As a member it exists before the constructor body sets the makers and is destroyed after the
    // destructor body has taken them out.
    ServerWorld world;
};

TEST_F(ServerObjectFactoryTest, RecordsBecomeObjectsOfTheirTypeWithTheRightRuntimeId)
{
    // Types 5, 7 and 10 do have a maker from the fixture, yet create must answer null without
    // calling it. Types 16, -1 and 1000 lie outside the filled entries.
    const struct
    {
        int32_t type;
        bool made;
        // True where the maker must be given -1 instead of the caller's id, so that the object
        // takes a fresh one.
        bool newRuntimeId;
    } cases[] = {
        {0, true, true},    {1, true, false},   {2, true, false},   {3, true, false},     {4, true, false},
        {5, false, false},  {6, true, true},    {7, false, false},  {8, true, false},     {9, true, true},
        {10, false, false}, {11, true, false},  {12, true, true},   {13, true, false},    {14, true, false},
        {15, true, false},  {16, false, false}, {-1, false, false}, {1000, false, false},
    };
    // Raised before each call, so the first case uses 5001. The objects of earlier cases stay
    // live, and a repeated id would be refused.
    int32_t given = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        makerCalls.clear();
        ObjectData record(c.type, Vector2(1.0f, 2.0f), 0.0f);
        ServerObject* object = factory()->create(nullptr, &record, ++given);
        if (!c.made) {
            EXPECT_EQ(object, nullptr);
            EXPECT_TRUE(makerCalls.empty());
            continue;
        }
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(makerCalls.size(), 1u);
        EXPECT_EQ(makerCalls[0].first, c.type);
        EXPECT_EQ(makerCalls[0].second, c.newRuntimeId ? -1 : given);
        EXPECT_EQ(object->getRuntimeId() == given, !c.newRuntimeId);
        // create returns the object while it is still pending; the server finds it by id from the
        // flush on.
        EXPECT_EQ(Server::getInstance().findObject(object->getRuntimeId()), nullptr);
        flush();
        EXPECT_EQ(Server::getInstance().findObject(object->getRuntimeId()), object);
    }
}

TEST_F(ServerObjectFactoryTest, AnObjectWhoseRuntimeIdIsInUseIsNotHandedOut)
{
    ObjectData bouncer(1, Vector2(), 0.0f);
    ServerObject* first = factory()->create(nullptr, &bouncer, 6100);
    ASSERT_NE(first, nullptr);
    flush();
    EXPECT_EQ(factory()->create(nullptr, &bouncer, 6100), nullptr);
    // The maker has run for the refused object too: the id is found to be in use only after the
    // object was made.
    EXPECT_EQ(makerCalls.size(), 2u);
    world.frame(0.01f);
    EXPECT_EQ(factory()->getObjects(), std::vector<ServerObject*>{first});
}

TEST_F(ServerObjectFactoryTest, AnEmptyEntryMakesNothingAndLogsItsTypeOnce)
{
    // Empties the entry that the fixture filled, so that a valid type has no maker.
    factory()->setMaker(3, nullptr);
    ObjectData crow(3, Vector2(), 0.0f);
    EXPECT_EQ(factory()->create(nullptr, &crow, -1), nullptr);
    EXPECT_EQ(factory()->create(nullptr, &crow, -1), nullptr);
    EXPECT_TRUE(makerCalls.empty());
    EXPECT_EQ(factory()->create(nullptr, nullptr, -1), nullptr);

    std::ifstream file(Log::getInstance().getPath());
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    const std::string line = "No server object maker is registered for type 3 (Crow)";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos);
    // Searching on from first + 1 finds a second copy of the line, if there is one. Were the line
    // missing, first would be npos and first + 1 would wrap to 0, so this search would just scan
    // the whole log again.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
}

TEST_F(ServerObjectFactoryTest, APlayerIsHeldFromTheFlushThatAddsIt)
{
    WuzData wuz(Vector2(4.0f, 4.0f));
    ServerObject* made = factory()->create(nullptr, &wuz, 77);
    ASSERT_NE(made, nullptr);
    // The record is of the character type, so the 77 passed in is not used.
    EXPECT_NE(made->getRuntimeId(), 77);
    EXPECT_EQ(factory()->getPlayer(2), nullptr);
    flush();
    EXPECT_EQ(factory()->getPlayer(2), made);
    EXPECT_EQ(factory()->getPlayer(3), nullptr);
    EXPECT_EQ(factory()->getPlayer(-1), nullptr);
}

TEST_F(ServerObjectFactoryTest, TwoCharactersWithOneIndexShareTheSlot)
{
    ServerObjectCollection* collection = Server::getInstance().getCollection();
    // Both characters have index 1, and the one announced later holds the slot. Removing the
    // earlier one leaves the slot alone. Removing the later one empties it, although the earlier
    // character is still live: it is not put back.
    for (bool laterGoesFirst : {false, true}) {
        SCOPED_TRACE(laterGoesFirst ? "later removed first" : "earlier removed first");
        auto earlier = std::make_unique<TestCharacter>(nullptr, 1);
        auto later = std::make_unique<TestCharacter>(nullptr, 1);
        ServerObject* first = earlier.get();
        ServerObject* second = later.get();
        collection->add(std::move(earlier));
        collection->add(std::move(later));
        flush();
        EXPECT_EQ(factory()->getPlayer(1), second);
        collection->remove(laterGoesFirst ? second : first);
        flush();
        EXPECT_EQ(factory()->getPlayer(1), laterGoesFirst ? nullptr : second);
        collection->remove(laterGoesFirst ? first : second);
        flush();
        EXPECT_EQ(factory()->getPlayer(1), nullptr);
    }
}

TEST_F(ServerObjectFactoryTest, TheListsFollowTheAnnouncements)
{
    ServerObjectCollection* collection = Server::getInstance().getCollection();
    auto pim = std::make_unique<TestCharacter>(nullptr, 0);
    auto wuz = std::make_unique<TestCharacter>(nullptr, 2);
    // Index 7 has no player slot, so this character shows up among the objects but not among the
    // players.
    auto stray = std::make_unique<TestCharacter>(nullptr, 7);
    auto fin = std::make_unique<TestObject>(nullptr, 4);
    ServerObject* p = pim.get();
    ServerObject* w = wuz.get();
    ServerObject* s = stray.get();
    ServerObject* f = fin.get();
    collection->add(std::move(wuz));
    collection->add(std::move(fin));
    collection->add(std::move(stray));
    collection->add(std::move(pim));
    EXPECT_TRUE(factory()->getObjects().empty());
    flush();
    // Players come in the order of their index, 0 before 2, though the one with index 2 was added
    // first. The object list below keeps the order of addition instead.
    EXPECT_EQ(factory()->getPlayers().toVector(), (std::vector<ServerObject*>{p, w}));
    EXPECT_EQ(factory()->getObjects(), (std::vector<ServerObject*>{w, f, s, p}));
    EXPECT_EQ(factory()->getInhabitants(), (std::vector<ServerObject*>{f}));
    collection->remove(f);
    flush();
    EXPECT_EQ(factory()->getObjectList(), (std::vector<ServerObject*>{w, s, p}));
    EXPECT_TRUE(factory()->getInhabitants().empty());
}

} // namespace
