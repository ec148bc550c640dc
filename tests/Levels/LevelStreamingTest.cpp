#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "LevelTestSupport.h"
#include "../Foundation/EngineFilesFixture.h"

#include "Server/Server.h"

#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"

#include "Foundation/Constants.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using LevelsTest::ChunkPlan;
using Strings = std::vector<std::string>;

using LevelsTest::ScopedValue;

// Chunks "a" to "e" of widths 2 to 6, and the limbo chunk.
const std::map<std::string, ChunkPlan>& plans()
{
    static const std::map<std::string, ChunkPlan> all = [] {
        std::map<std::string, ChunkPlan> p;
        int32_t width = 2;
        for (const char* name : {"a", "b", "c", "d", "e", "chunks/w0_limbo", "chunks/l1", "chunks/l2"}) {
            p[name].width = width++;
            p[name].height = 3;
        }
        return p;
    }();
    return all;
}

// The level list as the level sees it: the normal levels "c.tmx" and "d.tmx" and the secret level
// "e.tmx", each of the one chunk named like it.
class ListedLevels final : public SaveServices
{
public:
    ListedLevels() { setSaveServices(this); }
    ~ListedLevels() override { setSaveServices(nullptr); }

    bool isSystemBusy() override { return false; }
    bool isSystemInitialised() override { return true; }
    void initialiseSystem() override {}
    void startUpSystem() override {}
    void updateSystem(double) override {}
    void startUpRewards(int) override {}
    void updateLeaderboards(float) override {}
    void reloadAll() override {}
    bool hasUnlockedLaterLevel() override { return false; }
    std::string getLevelName(int32_t index) const override
    {
        return index >= 0 && size_t(index) < normal.size() ? normal[size_t(index)] : std::string();
    }
    void showDialogText(const std::wstring&, int32_t, DialogCallback*, const std::string&) override {}
    int32_t getLevelIndex(const std::string& name) const override
    {
        auto found = std::find(normal.begin(), normal.end(), name);
        return found != normal.end() ? int32_t(found - normal.begin()) : -1;
    }
    int32_t getLevelCount() const override { return int32_t(normal.size()); }
    int32_t getLevelKind(const std::string& name) const override { return getLevelIndex(name) >= 0 ? 0 : 1; }
    std::vector<std::string> getLevelChunks(const std::string& name) override
    {
        if (name == "e.tmx" || getLevelIndex(name) >= 0) {
            return {name.substr(0, 1)};
        }
        return {};
    }

    Strings normal{"c.tmx", "d.tmx"};
};

class LevelStreaming : public FoundationTest::EngineFilesTest
{
protected:
    void TearDown() override
    {
        level.clear();
        LevelsTest::drainOrphans();
        FoundationTest::EngineFilesTest::TearDown();
    }

    void writeLevelText(const std::string& name, const std::string& text) const
    {
        writeBytes("content/levels/" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    Strings chunkNames() const
    {
        Strings names;
        for (const auto& slot : level.getSlots()) {
            names.push_back(slot->getChunkName());
        }
        return names;
    }
    std::vector<int32_t> states() const
    {
        std::vector<int32_t> result;
        for (const auto& slot : level.getSlots()) {
            result.push_back(slot->getState());
        }
        return result;
    }
    bool slotLoaded(size_t index) const { return level.getSlots()[index]->getState() == kChunkLoaded; }
    void waitForLoads()
    {
        LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    }

    LevelsTest::RecordingGame game;
    LevelsTest::LevelClient client;
    LevelsTest::ReadGate gate;
    Level level{game, LevelsTest::readPlans(plans(), &gate)};
};

TEST_F(LevelStreaming, LoadLevelListsTheLimboThenTheLevelAndStartsTheFirstLoads)
{
    writeLevelText("two", "chunks/l1.tmx\nchunks/l2.tmx\n");
    writeLevelText("nothing", "\n");
    const int32_t I = kChunkIdle;
    const int32_t L = kChunkLoading;
    const struct
    {
        const char* what;
        const char* entry;
        bool skipLimbo, disableLimbo, loadSecond;
        bool started;
        Strings chunks;
        std::vector<int32_t> states;
        bool failed;
    } cases[] = {
        {"with limbo",
         "two.txt",
         false,
         false,
         false,
         true,
         {"chunks/w0_limbo", "chunks/l1", "chunks/l2"},
         {L, I, I},
         false},
        {"limbo and second",
         "TWO.TXT",
         false,
         false,
         true,
         true,
         {"chunks/w0_limbo", "chunks/l1", "chunks/l2"},
         {L, L, I},
         false},
        {"second of one", "chunks/l1", true, false, true, true, {"chunks/l1"}, {L}, false},
        {"skip limbo", "two.txt", true, false, false, true, {"chunks/l1", "chunks/l2"}, {L, I}, false},
        {"limbo switched off", "two.txt", false, true, true, true, {"chunks/l1", "chunks/l2"}, {L, L}, false},
        {"a map entry", "chunks/l2.tmx", true, false, true, true, {"chunks/l2"}, {L}, false},
        {"a bare entry", "chunks/l1", true, false, false, true, {"chunks/l1"}, {L}, false},
        {"a missing level file", "gone.txt", true, false, true, false, {}, {}, false},
        {"a level file naming nothing", "nothing.txt", true, false, false, false, {}, {}, false},
        {"limbo before nothing", "nothing.txt", false, false, true, true, {"chunks/w0_limbo"}, {L}, false},
        {"a start chunk without cells",
         "chunks/unknown",
         true,
         false,
         false,
         true,
         {"chunks/unknown"},
         {L},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<bool> limbo(DEBUGGING_DISABLE_LIMBO, c.disableLimbo);
        EXPECT_EQ(level.loadLevel(c.entry, c.skipLimbo, c.loadSecond), c.started);
        EXPECT_EQ(chunkNames(), c.chunks);
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(level.getStartChunkIndex(), 0);
        EXPECT_EQ(level.getStartColumn(), 0);
        waitForLoads();
        EXPECT_EQ(level.hasLoadFailed(), c.failed);
        for (const auto& slot : level.getSlots()) {
            EXPECT_EQ(slot->getLevelName(),
                      slot->getChunkName() == "chunks/w0_limbo" ? LEVEL_LIMBO : c.entry);
        }
    }
}

TEST_F(LevelStreaming, ALaterChunkLoadedFirstWaitsForItsPredecessor)
{
    gate.hold("b");
    ASSERT_TRUE(level.loadSavedLevel({"a", "b", "c"}, 7, 0, 2));
    LevelsTest::stepUntil(level, [this] { return slotLoaded(0) && slotLoaded(2); });
    EXPECT_TRUE(level.integrateLoadedChunks(0.1f, false));
    EXPECT_TRUE(level.getSlots()[0]->isIntegrated());
    EXPECT_FALSE(level.getSlots()[2]->isIntegrated());
    EXPECT_FALSE(level.integrateLoadedChunks(0.1f, true));
    gate.open("b");
    waitForLoads();
    EXPECT_TRUE(level.integrateLoadedChunks(0.1f, false));
    ASSERT_TRUE(level.getSlots()[2]->isIntegrated());
    EXPECT_EQ(level.getSlots()[2]->getChunk()->getPosition().x, 7 + 2 + 3);
    EXPECT_EQ(level.getChunkStartColumns(), (std::vector<int32_t>{7, 9, 12, 16}));
}

TEST_F(LevelStreaming, ASavedLevelStartsItsFirstChunkAtTheSavedColumn)
{
    ASSERT_TRUE(level.loadSavedLevel({"a", "b", "c"}, 40, 1, 2));
    EXPECT_EQ(states(), (std::vector<int32_t>{kChunkIdle, kChunkLoading, kChunkLoading}));
    waitForLoads();
    EXPECT_TRUE(level.integrateLoadedChunks(1.0f / 60.0f, true));
    EXPECT_EQ(level.getSlots()[1]->getChunk()->getPosition(), Vector2i(40, 0));
    EXPECT_EQ(level.getChunkStartColumns(), (std::vector<int32_t>{0, 40, 43, 47}));
    EXPECT_EQ(level.getFirstIntegratedIndex(), 1);
    EXPECT_EQ(level.getFirstIntegratedColumn(), 40);
    EXPECT_EQ(level.findChunkAt(0), level.getSlots()[1]->getChunk());

    // Ranges a save file may hold: outside the slots nothing starts; a last index past them is cut.
    const struct
    {
        int32_t first, last;
        bool started;
    } ranges[] = {
        {-1, 1, false}, {2, 1, false}, {3, 3, false}, {INT32_MAX, INT32_MAX, false}, {1, INT32_MAX, true}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.first << " to " << r.last);
        EXPECT_EQ(level.loadSavedLevel({"a", "b", "c"}, 0, r.first, r.last), r.started);
        EXPECT_EQ(level.isLoading(), r.started);
        waitForLoads();
    }
    EXPECT_FALSE(level.loadSavedLevel({}, 0, 0, 0));
    EXPECT_TRUE(level.getSlots().empty());
}

TEST_F(LevelStreaming, AFourthChunkDropsTheLeftmostAtTheNextSchedule)
{
    ASSERT_NO_FATAL_FAILURE(LevelsTest::streamAll(level, {"a", "b", "c", "d"}, 0));
    client.camera.setPosition(Vector2(0.0f, 0.0f));
    const Strings none;
    EXPECT_EQ(game.forgotten, none);
    level.scheduleChunks();
    EXPECT_EQ(game.forgotten, Strings{"a"});
    EXPECT_EQ(level.getSlots()[0]->getState(), kChunkIdle);
    EXPECT_EQ(level.getSlots()[0]->getChunk(), nullptr);
    EXPECT_EQ(level.getBounds().left, 2);
    EXPECT_EQ(level.getBounds().right, 2 + 3 + 4 + 5);
    EXPECT_EQ(level.getFirstIntegratedIndex(), 1);
    level.scheduleChunks();
    EXPECT_EQ(game.forgotten, Strings{"a"});
    // The map still finds a chunk for every column, cached or not, and never the dropped one.
    for (int32_t column = -3; column < 18; ++column) {
        SCOPED_TRACE(column);
        const size_t index = column < 5 ? 1 : column < 9 ? 2 : 3;
        static_cast<void>(level.findChunkAt(column < 9 ? 20 : -20));
        EXPECT_EQ(level.findChunkAt(column), level.getSlots()[index]->getChunk());
        EXPECT_EQ(level.findChunkAt(column), level.getSlots()[index]->getChunk());
    }
}

TEST_F(LevelStreaming, TheCameraRequestsTheNextChunkAndTheNextNormalLevel)
{
    ListedLevels listed;
    ASSERT_TRUE(level.loadSavedLevel({"a", "c.tmx"}, 0, 0, 0));
    waitForLoads();
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, true));
    // On the chunk's first column nothing is asked for; right of it the next slot loads.
    client.camera.setPosition(Vector2(0.0f, 1.0f));
    level.scheduleChunks();
    EXPECT_EQ(states(), (std::vector<int32_t>{kChunkLoaded, kChunkIdle}));
    client.camera.setPosition(Vector2(0.5f, 1.0f));
    level.scheduleChunks();
    EXPECT_EQ(states(), (std::vector<int32_t>{kChunkLoaded, kChunkLoading}));
    waitForLoads();
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, false));

    // On the last slot, of the first normal level: the second one is appended from the level list.
    client.camera.setPosition(Vector2(3.0f, 1.0f));
    level.scheduleChunks();
    EXPECT_EQ(chunkNames(), (Strings{"a", "c", "d"}));
    EXPECT_EQ(level.getSlots()[2]->getLevelName(), "d.tmx");
    EXPECT_EQ(level.getSlots()[2]->getState(), kChunkIdle);
    level.scheduleChunks();
    EXPECT_EQ(level.getSlots()[2]->getState(), kChunkLoading);
    waitForLoads();
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_EQ(level.getLevelNames(), (Strings{"a", "c.tmx", "d.tmx"}));

    // On the last normal level nothing follows; nor after a secret level or an unlisted entry.
    client.camera.setPosition(Vector2(8.0f, 1.0f));
    level.scheduleChunks();
    EXPECT_EQ(level.getSlots().size(), 3u);
    for (const char* entry : {"e.tmx", "b"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(level.loadSavedLevel({entry}, 0, 0, 0));
        waitForLoads();
        ASSERT_TRUE(level.integrateLoadedChunks(0.0f, true));
        client.camera.setPosition(Vector2(1.0f, 1.0f));
        level.scheduleChunks();
        EXPECT_EQ(level.getSlots().size(), 1u);
    }
}

TEST_F(LevelStreaming, AClearMidLoadOrphansTheThreadWhichDeletesItsChunk)
{
    gate.hold("a");
    gate.hold("b");
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    LevelsTest::stepUntil(level, [this] { return gate.started("a") == 1 && gate.started("b") == 1; });
    level.clear();
    EXPECT_TRUE(level.getSlots().empty());
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 2u);
    // Cancelled, the reads end by themselves; their chunks go with the threads (LSan would tell).
    LevelsTest::drainOrphans();
    {
        Level other(game, LevelsTest::readPlans(plans(), &gate));
        ASSERT_TRUE(other.loadSavedLevel({"a"}, 0, 0, 0));
    }
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 1u);
    LevelsTest::drainOrphans();
}

// At exit the orphaned reads are waited for at once, not when the static table goes after the engine.
TEST_F(LevelStreaming, FinishingTheOrphansWaitsForEveryReadStillRunning)
{
    gate.hold("a");
    gate.hold("b");
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    LevelsTest::stepUntil(level, [this] { return gate.started("a") == 1 && gate.started("b") == 1; });
    level.clear();
    ASSERT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 2u);
    OrphanedChunkLoadThreads::getInstance().finishAll();
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 0u);
}

TEST_F(LevelStreaming, ATimedOutLoadStartsAgainOnceTheCancelledReadHasEnded)
{
    ScopedValue<float> timeout(GAME_CHUNK_LOADING_TIMEOUT, 1.0f);
    gate.hold("a");
    ASSERT_TRUE(level.loadSavedLevel({"a"}, 0, 0, 0));
    LevelsTest::stepUntil(level, [this] { return gate.started("a") == 1; });
    level.updateSlots(0.6f);
    EXPECT_FLOAT_EQ(level.getSlots()[0]->getTimeout(), 0.4f);
    level.updateSlots(0.6f);
    // The timed-out load was cancelled and handed over; the new read starts once it has ended.
    EXPECT_EQ(level.getSlots()[0]->getState(), kChunkLoading);
    EXPECT_FLOAT_EQ(level.getSlots()[0]->getTimeout(), 1.0f);
    LevelsTest::stepUntil(level, [this] { return gate.started("a") == 2; });
    EXPECT_EQ(gate.mostAtOnce("a"), 1);
    LevelsTest::drainOrphans();
    gate.open("a");
    waitForLoads();
    EXPECT_EQ(level.getSlots()[0]->getChunk()->getSize(), Vector2i(2, 3));
    EXPECT_EQ(gate.started("a"), 2);
}

// Thread starts asked for, and how many of the next ones the system refuses; the others start as
// usual. Slots start their loads on the main thread only.
int threadStarts = 0;
int refusedThreadStarts = 0;

int refuseSomeThreads(ThreadEntry entry, void* argument, int priority)
{
    ++threadStarts;
    if (refusedThreadStarts > 0) {
        --refusedThreadStarts;
        return 0;
    }
    return createThread(entry, argument, priority);
}

TEST_F(LevelStreaming, ALoadWhoseThreadCouldNotStartIsTriedAgainAfterEachTimeout)
{
    ScopedValue<float> timeout(GAME_CHUNK_LOADING_TIMEOUT, 1.0f);
    threadStarts = 0;
    refusedThreadStarts = 2;
    ChunkSlot slot("a", "a.tmx", &level, LevelsTest::readPlans(plans()), refuseSomeThreads);
    slot.startLoading();
    EXPECT_EQ(slot.getState(), kChunkLoading);
    // Until the timeout runs out the refused load is left alone; then it starts again, refused once
    // more, with a fresh timeout. A load that never started is not kept among the orphaned loads.
    const struct
    {
        float dt;
        int starts;
        float timeoutLeft;
    } frames[] = {{0.6f, 1, 0.4f}, {0.0f, 1, 0.4f}, {0.6f, 2, 1.0f}, {0.5f, 2, 0.5f}, {0.5f, 3, 1.0f}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(testing::Message() << "start " << frame.starts << ", dt " << frame.dt);
        slot.update(frame.dt);
        EXPECT_EQ(threadStarts, frame.starts);
        EXPECT_FLOAT_EQ(slot.getTimeout(), frame.timeoutLeft);
        EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 0u);
    }
    // The third start was let through: the chunk is read.
    LevelsTest::stepUntil(level, [&slot] {
        slot.update(0.0f);
        return slot.getState() == kChunkLoaded;
    });
    EXPECT_EQ(slot.getChunk()->getSize(), Vector2i(2, 3));
    EXPECT_EQ(threadStarts, 3);
}

// The messages the level queued on the server since the last call, as chunk indexes.
std::vector<int32_t> announced()
{
    Server& server = Server::getInstance();
    server.update(0.0f);
    std::vector<int32_t> chunks;
    for (NetworkMessage* message : server.getOutgoingMessages(true)) {
        if (message->getType() == MessageType::ChunkLoaded) {
            chunks.push_back(static_cast<ChunkLoadedMessage*>(message)->chunk);
        }
    }
    server.clearOutgoingMessages();
    return chunks;
}

TEST_F(LevelStreaming, OnlineAChunkJoinsOnceThePeerConfirmedIt)
{
    ScopedValue<float> timeout(GAME_CHUNK_LOADING_TIMEOUT, 5.0f);
    NetworkManager::getInstance().setMode(1);
    static_cast<void>(announced());
    ASSERT_TRUE(level.loadSavedLevel({"a", "b", "c"}, 0, 0, 2));
    waitForLoads();
    // Slot 0 counts as announced and confirmed: it joins without a message.
    EXPECT_TRUE(level.integrateLoadedChunks(1.0f, false));
    EXPECT_EQ(announced(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(level.getSlots()[0]->isIntegrated());
    EXPECT_FALSE(level.getSlots()[1]->isIntegrated());
    // Each Loaded slot takes dt off the timer: 5 - 1 - 3 × 1 leaves 1 second.
    EXPECT_FALSE(level.integrateLoadedChunks(1.0f, false));
    EXPECT_EQ(announced(), std::vector<int32_t>{});
    // The peer confirms slot 2 only: it still waits for slot 1.
    level.confirmChunkLoaded(2);
    EXPECT_FALSE(level.integrateLoadedChunks(0.0f, false));
    // The timer runs out at the first slot: every loaded chunk after it is announced again, the rest
    // in the next call.
    EXPECT_FALSE(level.integrateLoadedChunks(1.5f, false));
    EXPECT_EQ(announced(), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_EQ(announced(), std::vector<int32_t>{0});
    level.confirmChunkLoaded(1);
    EXPECT_TRUE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_TRUE(level.getSlots()[2]->isIntegrated());
    EXPECT_EQ(level.getConfirmedChunks(), (std::vector<int32_t>{0, 2, 1}));

    // A forced integration does not wait for the peer.
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    waitForLoads();
    EXPECT_TRUE(level.integrateLoadedChunks(0.0f, true));
    EXPECT_TRUE(level.getSlots()[1]->isIntegrated());
    EXPECT_EQ(announced(), std::vector<int32_t>{1});
    NetworkManager::getInstance().setMode(0);

    // Local play announces nothing and waits for no one.
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    waitForLoads();
    EXPECT_TRUE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_TRUE(level.getSlots()[1]->isIntegrated());
    EXPECT_EQ(announced(), std::vector<int32_t>{});
}

// Each machine appends the next level from its own camera: the peer's confirmation of a chunk of it
// may come before this machine has the slot. It is kept, and the chunk joins as soon as it is
// there and loaded, with no second word from the peer. A confirmation the peer repeats means it
// lacks this machine's announcement: that goes again, once per time-out, not for every repeat.
TEST_F(LevelStreaming, OnlineAConfirmationBeforeItsSlotIsKeptAndARepeatedOneIsAnswered)
{
    ScopedValue<float> timeout(GAME_CHUNK_LOADING_TIMEOUT, 5.0f);
    NetworkManager::getInstance().setMode(1);
    static_cast<void>(announced());
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    waitForLoads();
    level.confirmChunkLoaded(1);
    level.confirmChunkLoaded(2);
    EXPECT_TRUE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_EQ(announced(), std::vector<int32_t>{1});
    ASSERT_TRUE(level.getSlots()[1]->isIntegrated());

    level.appendLevel("c");
    ASSERT_EQ(level.getSlots().size(), 3u);
    level.getSlots()[2]->startLoading();
    waitForLoads();
    EXPECT_TRUE(level.integrateLoadedChunks(0.0f, false));
    EXPECT_TRUE(level.getSlots()[2]->isIntegrated()) << "the early confirmation counted";
    EXPECT_EQ(announced(), std::vector<int32_t>{2});

    // The peer announces slot 1 again: this machine's announcement of it goes once more, and a
    // further repeat within the time-out gets no second answer.
    level.confirmChunkLoaded(1);
    level.confirmChunkLoaded(1);
    level.integrateLoadedChunks(0.0f, false);
    EXPECT_EQ(announced(), std::vector<int32_t>{1});
    level.confirmChunkLoaded(1);
    level.integrateLoadedChunks(1.0f, false);
    EXPECT_EQ(announced(), std::vector<int32_t>{});
    // After the time-out a repeat is answered again.
    level.integrateLoadedChunks(4.5f, false);
    level.confirmChunkLoaded(1);
    level.integrateLoadedChunks(0.0f, false);
    EXPECT_EQ(announced(), std::vector<int32_t>{1});
    EXPECT_EQ(level.getConfirmedChunks(), (std::vector<int32_t>{0, 1, 2}));
    NetworkManager::getInstance().setMode(0);
}

} // namespace
