#include "PlayTestObjects.h"

#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include "Application/GameWorldServices.h"

#include "Presentation/Cave.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace LevelsTest;

// Chunks "a" and "b", 10 x 10 cells, with three walkers each; "a" has a camera region centred at 5,
// "b" two centred at 15 (the first named "first") and one at 18.
std::map<std::string, ChunkPlan> playPlans()
{
    std::map<std::string, ChunkPlan> plans;
    for (const char* name : {"a", "b"}) {
        ChunkPlan& plan = plans[name];
        plan.width = 10;
        plan.height = 10;
        const bool second = std::string(name) == "b";
        plan.fill = [second](LevelChunk& chunk) {
            for (float x : {1.0f, 4.0f, 7.0f}) {
                chunk.addObjectData(std::make_unique<ObjectData>(2, Vector2(x, 5.0f), 0.0f));
            }
            if (!second) {
                chunk.addCameraRegion(CameraRegion{"near", edges(3, 0, 7, 10), 1.0f, false});
                return;
            }
            chunk.addCameraRegion(CameraRegion{"first", edges(4, 0, 6, 10), 2.0f, true});
            chunk.addCameraRegion(CameraRegion{"second", edges(3, 0, 7, 10), 3.0f, false});
            chunk.addCameraRegion(CameraRegion{"far", edges(7, 0, 9, 10), 4.0f, false});
            chunk.addTriggerRegion("go", edges(0, 0, 2, 10));
            chunk.addActivationRegion("go", edges(0, 0, 10, 10));
        };
    }
    return plans;
}

class LevelPlay : public testing::Test
{
protected:
    LevelClient client;
    RecordingGame game;
    PlacedObjectMakers makers;
    std::map<std::string, ChunkPlan> plans = playPlans();
    Level level{game, readPlans(plans)};
};

TEST_F(LevelPlay, PeerRequestsWaitForTheirChunkAndAreCarriedOutOnceWhenItJoins)
{
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 0));
    stepUntil(level, [this] { return !level.isLoading(); });
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, true));

    level.spawnObjectFromPeer(ObjectId("a", 2), 700);
    level.spawnObjectFromPeer(ObjectId("a", 3), 701);  // outside "a"'s three records: dropped
    level.spawnObjectFromPeer(ObjectId("a", -1), 702); // likewise
    level.spawnObjectFromPeer(ObjectId("b", 1), 800);
    level.spawnObjectFromPeer(ObjectId("b", 9), 801);
    ASSERT_EQ(liveObjects().size(), 1u);
    EXPECT_EQ(liveObjects()[0]->getRuntimeId(), 700);
    EXPECT_EQ(level.getPendingObjectRequests().size(), 2u);

    level.startLoadingRange(1, 1);
    stepUntil(level, [this] { return !level.isLoading(); });
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, true));
    EXPECT_TRUE(level.getPendingObjectRequests().empty());
    const std::vector<ServerObject*> live = liveObjects();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[1]->getRuntimeId(), 800);
    EXPECT_TRUE(live[1]->getObjectId() == ObjectId("b", 1));
}

TEST_F(LevelPlay, AtMostTheCapOfRequestsWaitTheOldestDroppedAndClearEmptiesThem)
{
    const int32_t extra = 5;
    for (int32_t i = 0; i < int32_t(Level::kMaxPendingObjectRequests) + extra; ++i) {
        level.spawnObjectFromPeer(ObjectId("never", i), i);
    }
    ASSERT_EQ(level.getPendingObjectRequests().size(), Level::kMaxPendingObjectRequests);
    EXPECT_EQ(level.getPendingObjectRequests().front().id.number, extra);
    level.clear();
    EXPECT_TRUE(level.getPendingObjectRequests().empty());
}

TEST_F(LevelPlay, RespawnPositionsFollowTheStartPointsAndStayRightOfTheCurve)
{
    EXPECT_EQ(level.getRespawnPosition(Vector2(30.0f, 4.0f), 0), Vector2(30.0f, 4.0f)) << "no start point";
    for (float x : {10.0f, 50.0f}) {
        level.addStartPoint(Vector2(x, 3.0f), 0);
    }
    for (float x : {40.0f, 62.0f}) {
        level.addStartPoint(Vector2(x, 7.0f), 1);
    }
    struct Case
    {
        const char* name;
        Vector2 position;
        int32_t character;
        float curve;
        Vector2 expected;
    };
    const float ahead = CAMERA_ZOOM / 2.0f;
    const Case cases[] = {
        {"Pim: the point left of him", Vector2(55.0f, 0.0f), 0, -1.0e9f, Vector2(50.0f, 3.0f)},
        {"Pim left of every point: the first", Vector2(5.0f, 0.0f), 0, -1.0e9f, Vector2(10.0f, 3.0f)},
        {"left of the curve: past it at the point's height", Vector2(55.0f, 0.0f), 0, 51.0f,
         Vector2(51.0f + ahead, 3.0f)},
        {"Lox left of the curve: one gap further, at the height of his own point", Vector2(55.0f, 0.0f), 1,
         51.0f, Vector2(51.0f + ahead + LEVEL_CHECKPOINT_DISTANCE_BETWEEN_PLAYERS, 7.0f)},
        {"Wuz left of the curve without points: two gaps further at Pim's height", Vector2(55.0f, 0.0f), 2,
         51.0f, Vector2(51.0f + ahead + 2.0f * LEVEL_CHECKPOINT_DISTANCE_BETWEEN_PLAYERS, 3.0f)},
        {"Lox at t 0.45: his previous point", Vector2(55.0f, 0.0f), 1, -1.0e9f, Vector2(40.0f, 7.0f)},
        {"Lox only right of his points", Vector2(10.0f, 0.0f), 1, -1.0e9f, Vector2(40.0f, 7.0f)},
        {"Wuz without points: Pim's", Vector2(55.0f, 0.0f), 2, -1.0e9f, Vector2(50.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.curveValue = c.curve;
        EXPECT_EQ(level.getRespawnPosition(c.position, c.character), c.expected);
    }
    // A checkpoint at 51 stands half a view before its totem, where the players come back once they
    // have reached it; before that they come back at the start point behind them, never ahead at a
    // totem they have not reached.
    game.curveValue = 51.0f;
    game.curveFrom = 51.0f;
    EXPECT_EQ(level.getRespawnPosition(Vector2(55.0f, 0.0f), 0), Vector2(50.0f, 3.0f)) << "past the checkpoint";
    EXPECT_EQ(level.getRespawnPosition(Vector2(51.0f + ahead - 0.5f, 0.0f), 0), Vector2(50.0f, 3.0f))
        << "just before the totem";
    EXPECT_EQ(level.getRespawnPosition(Vector2(51.0f + ahead, 0.0f), 0), Vector2(51.0f + ahead, 3.0f))
        << "at the totem";
    game.curveFrom = -1.0e9f;
    // Lox at t above 0.5 takes the next point.
    level.addStartPoint(Vector2(58.0f, 3.0f), 0);
    game.curveValue = -1.0e9f;
    EXPECT_EQ(level.getRespawnPosition(Vector2(59.0f, 0.0f), 1), Vector2(62.0f, 7.0f));

    EXPECT_EQ(level.getNextStartPoint(Vector2(20.0f, 1.0f), 0), Vector2(50.0f, 3.0f));
    EXPECT_EQ(level.getNextStartPoint(Vector2(70.0f, 1.0f), 0), Vector2(70.0f, 1.0f)) << "none to the right";
    EXPECT_EQ(level.getNextStartPoint(Vector2(1.0f, 1.0f), 2), Vector2(1.0f, 1.0f)) << "no list";
}

TEST_F(LevelPlay, CameraRegionsAreFoundByNameAndByTheNearestCentreBeyondOneCell)
{
    Rectanglei area;
    EXPECT_FALSE(level.findNextCameraArea(Vector2(0.0f, 0.0f), area));
    EXPECT_EQ(area, Rectanglei(0, 0, INT_MAX, INT_MAX));
    streamAll(level, {"a", "b"}, 0);

    EXPECT_EQ(level.getCameraRegionArea("second"), edges(13, 0, 17, 10));
    EXPECT_EQ(level.getCameraRegionArea("missing"), Rectanglei());
    struct Case
    {
        float x;
        bool found;
        Rectanglei area;
        float time;
    };
    const Case cases[] = {
        {3.9f, true, edges(3, 0, 7, 10), 1.0f},    // centre 5 lies beyond 4.9
        {4.0f, true, edges(14, 0, 16, 10), 2.0f},  // centre 5 is not beyond 5.0; equal centres: the first
        {14.5f, true, edges(17, 0, 19, 10), 4.0f}, // 15.5 passes 15
        {17.0f, false, Rectanglei(0, 0, INT_MAX, INT_MAX), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        float time = 0.0f;
        bool demoEnd = false;
        EXPECT_EQ(level.findNextCameraRegion(Vector2(c.x, 0.0f), area, time, demoEnd), c.found);
        EXPECT_EQ(area, c.area);
        EXPECT_EQ(time, c.time);
    }
}

TEST_F(LevelPlay, ThemesAskThePalettesUnlessTheCheatThemeIsOn)
{
    struct Case
    {
        bool debugView;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"cancel", "theme cheat", "theme night", "theme night", "cancel"}},
        // setTheme and clearTheme leave the palettes alone; applyTheme still asks.
        {true, {"cancel", "theme cheat", "theme night"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugView);
        game.debugView = c.debugView;
        client.journal.clear();
        level.applyTheme(false); // no theme: the pending switch is dropped
        level.applyTheme(true);
        level.setTheme("night");
        level.applyTheme(false);
        level.clearTheme();
        EXPECT_EQ(level.getThemeName(), "");
        EXPECT_EQ(client.journal, c.expected);
    }
}

TEST_F(LevelPlay, TheFrameUpdatesThePalettesFirstIntegratesThenChecksTriggersAndScriptAreas)
{
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    stepUntil(level, [this] { return !level.isLoading(); });
    game.spawnOnIntegration = true;
    client.journal.clear();
    client.camera.setPosition(Vector2(1.0f, 1.0f));
    level.update(0.016f);
    EXPECT_EQ(client.journal.front(), "palettes");
    EXPECT_EQ(game.spawnQuestions, 2) << "both chunks joined in one frame";
    const std::vector<ServerObject*> live = liveObjects();
    ASSERT_EQ(live.size(), 6u);
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i]->isEnabled(), i < 3) << "the objects of b are held";
    }
    // Pim in b's trigger releases b's region.
    addPlayer(&level, 0, Vector2(11.0f, 5.0f));
    level.update(0.016f);
    for (ServerObject* object : liveObjects()) {
        EXPECT_TRUE(object->isEnabled()) << object->getRuntimeId();
    }

    // Restart makes every object anew and drops the theme.
    level.setTheme("night");
    client.journal.clear();
    const int32_t firstId = liveObjects()[0]->getRuntimeId();
    level.restart();
    EXPECT_EQ(liveObjects().size(), 6u);
    EXPECT_NE(liveObjects()[0]->getRuntimeId(), firstId);
    EXPECT_EQ(level.getThemeName(), "");
    EXPECT_EQ(client.journal, (std::vector<std::string>{"cancel"}));

    // Releasing by name reaches every chunk.
    level.releaseActivationRegions("go");
    for (ServerObject* object : liveObjects()) {
        EXPECT_TRUE(object->isEnabled());
    }
    level.clear();
    EXPECT_TRUE(liveObjects().empty());
}

// The journal the seams of the next fixture write to, in the order they are called.
std::vector<std::string>* seamJournal = nullptr;

// An object that notes its making and its deletion by the record it was made from. The record is read
// as the object goes, so a record deleted before its object shows under ASan.
class JournalledObject final : public PlacedObject
{
public:
    JournalledObject(Level* level, const ObjectData* data, int32_t runtimeId)
        : PlacedObject(level, data, runtimeId), record(data)
    {
        note("make");
    }
    ~JournalledObject() override { note("delete"); }
    JournalledObject(const JournalledObject&) = delete;
    JournalledObject& operator=(const JournalledObject&) = delete;

private:
    void note(const char* what) const
    {
        if (seamJournal != nullptr) {
            seamJournal->push_back(std::string(what) + " " + record->getObjectId().describe());
        }
    }

    const ObjectData* record;
};

std::unique_ptr<ServerObject> makeJournalled(Level* level, ObjectData* data, int32_t runtimeId)
{
    return std::make_unique<JournalledObject>(level, data, runtimeId);
}

// The particle seam noting each clear with the number of slots the level still has then.
class JournalledParticles final : public ParticleServices
{
public:
    explicit JournalledParticles(const Level& level) : level(level) { setParticleServices(this); }
    ~JournalledParticles() override { setParticleServices(nullptr); }
    JournalledParticles(const JournalledParticles&) = delete;
    JournalledParticles& operator=(const JournalledParticles&) = delete;

    void clearParticles() override
    {
        seamJournal->push_back("particles cleared with " + std::to_string(level.getSlots().size()) +
                               " slots");
    }

private:
    const Level& level;
};

// The walkers of the play chunks are journalled objects; the objects, the palettes and the particles
// write to the client's palette journal.
class LevelSeamOrder : public LevelPlay
{
protected:
    LevelSeamOrder()
    {
        seamJournal = &client.journal;
        Server::getInstance().getFactory()->setMaker(2, makeJournalled);
    }
    ~LevelSeamOrder() override { seamJournal = nullptr; }

    JournalledParticles particles{level};
};

// The journal lines of one word for the three walkers of "a", then those of "b".
std::vector<std::string> walkerLines(const std::string& what)
{
    std::vector<std::string> lines;
    for (const char* chunk : {"a", "b"}) {
        for (int number = 0; number < 3; ++number) {
            lines.push_back(what + " " + ObjectId(chunk, number).describe());
        }
    }
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(LevelSeamOrder, RestartAndClearCallTheirSeamsInOrder)
{
    ASSERT_TRUE(level.loadSavedLevel({"a", "b"}, 0, 0, 1));
    stepUntil(level, [this] { return !level.isLoading(); });
    ASSERT_TRUE(level.integrateLoadedChunks(0.0f, true));
    client.journal.clear();
    level.spawnObjects();
    ASSERT_EQ(client.journal, walkerLines("make"));

    // Restart: the old objects go, the chunks make theirs anew in slot order, then the palettes' pending
    // switch is dropped; the theme and the music fade are reset.
    level.setTheme("night");
    level.fadeMusicIn(2.0f);
    client.journal.clear();
    level.restart();
    EXPECT_EQ(client.journal, joined(joined(walkerLines("delete"), walkerLines("make")), {"cancel"}));
    EXPECT_EQ(level.getThemeName(), "");
    EXPECT_EQ(level.getMusicFadeDirection(), MusicFadeDirection::Idle);

    // Clear: the objects go while their chunks are still there, then the palettes and the particles;
    // the cave fades out and the slots go last.
    level.setTheme("night");
    level.enableCave();
    level.addStartPoint(Vector2(3.0f, 4.0f), 0);
    level.spawnObjectFromPeer(ObjectId("elsewhere", 0), 77);
    client.journal.clear();
    level.clear();
    EXPECT_EQ(client.journal, joined(walkerLines("delete"), {"cancel", "particles cleared with 2 slots"}));
    EXPECT_EQ(level.getThemeName(), "");
    EXPECT_EQ(level.getCave().getState(), Cave::kFadingOut);
    EXPECT_TRUE(level.getStartPoints().empty());
    EXPECT_TRUE(level.getPendingObjectRequests().empty());
    EXPECT_TRUE(level.getSlots().empty());
}

} // namespace

namespace {

// The exit fade counts down with the frame's timers; a second exit starts it again from its new full
// time, and clearing the level for the next one ends the exit.
TEST_F(LevelPlay, AnExitMarksTheLevelEndingAndRunsItsFadeUntilTheLevelIsCleared)
{
    EXPECT_FALSE(level.isExiting());
    EXPECT_EQ(level.getExitTimer(), nullptr);

    TimerManager& timers = TimerManager::getInstance();
    const size_t registeredBefore = timers.getTimerCount();
    setCurrentTimerManager(&timers);
    level.startExit(1.0f);
    setCurrentTimerManager(nullptr);
    EXPECT_TRUE(level.isExiting());
    ASSERT_NE(level.getExitTimer(), nullptr);
    const Timer& fade = *level.getExitTimer();
    EXPECT_TRUE(fade.isRunning());
    EXPECT_FLOAT_EQ(fade.getDuration(), 1.0f);

    timers.update(0.75f);
    EXPECT_FLOAT_EQ(fade.getProgress(), 0.75f);
    level.startExit(0.5f);
    EXPECT_EQ(level.getExitTimer(), &fade);
    EXPECT_FLOAT_EQ(fade.getRemaining(), 0.5f);
    timers.update(0.6f);
    EXPECT_TRUE(fade.isFinished());
    EXPECT_TRUE(level.isExiting());

    level.clear();
    EXPECT_FALSE(level.isExiting());
    EXPECT_EQ(level.getExitTimer(), nullptr);
    EXPECT_EQ(timers.getTimerCount(), registeredBefore);
}

} // namespace
