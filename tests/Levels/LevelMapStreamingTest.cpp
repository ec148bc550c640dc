#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "ChunkMapFixture.h"
#include "LevelTestSupport.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using LevelsTest::edges;

// A width x height map whose companion marks the split cells and gives the rows from upRow down to
// the up side.
struct MapPlan
{
    const char* name;
    int32_t width, height;
    std::vector<Rectanglei> split;
    int32_t upRow;
};

const MapPlan kMaps[] = {
    // No split cell in its left column: that edge row is half the height, 3; the right one is 5.
    {"chunks/t_a", 4, 6, {edges(3, 5, 4, 6)}, 4},
    // Left edge row 2, right edge row 4 (half the height).
    {"chunks/t_b", 3, 8, {edges(0, 2, 1, 3)}, 6},
    {"chunks/t_c", 5, 4, {edges(0, 3, 5, 4)}, 3},
};

// What the companion file of the plan's map holds after its digest.
std::vector<uint8_t> companionBodyOf(const MapPlan& plan)
{
    std::vector<int8_t> keys;
    for (int32_t x = 0; x < plan.width; ++x) {
        for (int32_t y = 0; y < plan.height; ++y) {
            keys.push_back(y >= plan.upRow ? 0 : -1);
        }
    }
    return LevelsTest::companionBody({plan.split, {}, {}, {}, {}},
                                     LevelsTest::regionSection({{0, 255}}, plan.height, plan.width, keys));
}

class LevelMapStreaming : public LevelsTest::ChunkMapFixture
{
protected:
    void SetUp() override
    {
        ChunkMapFixture::SetUp();
        std::string levelText;
        for (const MapPlan& plan : kMaps) {
            const std::string text = LevelsTest::mapText(plan.width, plan.height, "");
            writeMap(plan.name, text);
            writeShippedCompanion(plan.name, text, companionBodyOf(plan));
            levelText += std::string(plan.name) + ".tmx\n";
        }
        writeRootFile("content/levels/t.txt", levelText);
    }

    void TearDown() override
    {
        level.clear();
        LevelsTest::drainOrphans();
        ChunkMapFixture::TearDown();
    }

    LevelsTest::RecordingGame game;
    LevelsTest::LevelClient client;
    Level level{game};
};

TEST_F(LevelMapStreaming, ALevelFileStreamsItsMapsIntoOneCellMap)
{
    ASSERT_TRUE(level.loadLevel("t.txt", true, true));
    level.startLoadingRange(2, 2);
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    EXPECT_FALSE(level.hasLoadFailed());
    ASSERT_TRUE(level.integrateLoadedChunks(1.0f / 60.0f, true));
    // b joins a's right edge row 5 with its left edge row 2: 3 rows lower; c joins b's row 4 with its
    // row 3: 1 row lower again.
    const Vector2i positions[] = {Vector2i(0, 0), Vector2i(4, 3), Vector2i(7, 4)};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kMaps[i].name);
        ASSERT_TRUE(level.getSlots()[i]->isInMap());
        EXPECT_EQ(level.getSlots()[i]->getChunk()->getPosition(), positions[i]);
        EXPECT_EQ(level.getSlots()[i]->getChunkName(), kMaps[i].name);
    }
    EXPECT_EQ(level.getBounds(), edges(0, 0, 12, 11));
    EXPECT_EQ(level.getCellKind(3, 5), 1);
    EXPECT_EQ(level.getCellKind(4, 5), 1);
    EXPECT_EQ(level.getTileKindAt(5.5f, 9.5f), 0);
    EXPECT_EQ(level.getTileKindAt(5.5f, 8.5f), 1);
    EXPECT_EQ(level.getChunkName(8), "t.txt");
    EXPECT_EQ(compiler.calls.size(), 0u);
}

TEST_F(LevelMapStreaming, AStartChunkWhoseMapIsMissingFailsTheLevel)
{
    ASSERT_TRUE(level.loadLevel("chunks/t_missing.tmx", true, false));
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    EXPECT_TRUE(level.hasLoadFailed());
    ASSERT_TRUE(level.loadLevel("chunks/../t_a.tmx", true, false));
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    EXPECT_TRUE(level.hasLoadFailed());
}

TEST_F(LevelMapStreaming, AChunkWhoseCompanionCannotBeMadeFailsTheLevelNamingItsMap)
{
    // The second map changes after its companion was shipped, and the compiler's run fails.
    writeMap("chunks/t_b", LevelsTest::mapText(3, 4, " "));
    compiler.succeeds = false;
    ASSERT_TRUE(level.loadLevel("t.txt", true, true));
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    EXPECT_TRUE(level.hasLoadFailed());
    EXPECT_EQ(compiler.calls.size(), 1u);
    EXPECT_NE(level.getLoadFailure().find("content/levels/chunks/t_b.tmx"), std::string::npos)
        << level.getLoadFailure();
    EXPECT_NE(level.getLoadFailure().find("compiler could not make its companion"), std::string::npos)
        << level.getLoadFailure();
    EXPECT_EQ(level.getSlots()[1]->getChunk()->getSize(), Vector2i(0, 0));
}

// A compiler whose runs wait until the test lets them go, as a slow compile does, and then write a
// current companion file of the body. Like the compiler's process, a run goes on to its end when the
// loading thread is asked to cancel. Counts the runs, and the most runs of one map at the same time.
// Any thread.
class HeldCompiler final : public ChunkCompiler
{
public:
    explicit HeldCompiler(std::vector<uint8_t> body) { writer.body = std::move(body); }

    bool compile(const std::string& mapPath, const std::string& companionPath) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++starts;
        const int32_t now = ++running[mapPath];
        peak = std::max(peak, now);
        // A watchdog, so a test that never lets go still ends.
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return !held; });
        --running[mapPath];
        return writer.compile(mapPath, companionPath);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    int32_t started()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return starts;
    }
    int32_t mostAtOnce()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return peak;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    int32_t starts = 0;
    int32_t peak = 0;
    std::map<std::string, int32_t> running;
    LevelsTest::RecordingCompiler writer;
};

// 3 x 4 maps shipped without companion files, listed by the level file "u.txt": a row of split cells
// at row 2 across each.
const MapPlan kCompiledMaps[] = {
    {"chunks/u_a", 3, 4, {edges(0, 2, 3, 3)}, 3},
    {"chunks/u_b", 3, 4, {edges(0, 2, 3, 3)}, 3},
};

// The maps' companions come from the held compiler.
class LevelMapCompiling : public LevelMapStreaming
{
protected:
    void SetUp() override
    {
        LevelMapStreaming::SetUp();
        std::string levelText;
        for (const MapPlan& plan : kCompiledMaps) {
            writeMap(plan.name, LevelsTest::mapText(plan.width, plan.height, ""));
            levelText += std::string(plan.name) + ".tmx\n";
        }
        writeRootFile("content/levels/u.txt", levelText);
        setChunkCompiler(&held);
    }
    void TearDown() override
    {
        held.release();
        LevelMapStreaming::TearDown();
    }

    // Every slot's chunk was placed with the split row its companion gives.
    void expectCompiledChunksInMap()
    {
        ASSERT_TRUE(level.integrateLoadedChunks(1.0f / 60.0f, true));
        for (const auto& slot : level.getSlots()) {
            SCOPED_TRACE(slot->getChunkName());
            ASSERT_TRUE(slot->isInMap());
            EXPECT_EQ(slot->getChunk()->getSize(), Vector2i(3, 4));
            const Vector2i corner = slot->getChunk()->getPosition();
            EXPECT_EQ(level.getCellKind(corner.x + 1, corner.y + 1), 0);
            EXPECT_EQ(level.getCellKind(corner.x + 1, corner.y + 2), 1);
        }
    }

    HeldCompiler held{companionBodyOf(kCompiledMaps[0])};
};

TEST_F(LevelMapCompiling, ATimedOutLoadWaitsForTheCompilerRunOfTheCancelledOne)
{
    LevelsTest::ScopedValue<float> timeout(GAME_CHUNK_LOADING_TIMEOUT, 1.0f);
    ASSERT_TRUE(level.loadLevel("chunks/u_a.tmx", true, false));
    LevelsTest::stepUntil(level, [this] { return held.started() == 1; });
    level.updateSlots(0.6f);
    level.updateSlots(0.6f);
    // Timed out: the cancelled load was handed over. While its compiler still runs the new load does
    // not start, so its timeout does not run and it never times out in turn.
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 1u);
    EXPECT_EQ(level.getSlots()[0]->getState(), kChunkLoading);
    for (int frame = 0; frame < 10; ++frame) {
        level.updateSlots(0.6f);
    }
    EXPECT_FLOAT_EQ(level.getSlots()[0]->getTimeout(), 1.0f);
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 1u);
    EXPECT_EQ(held.started(), 1);
    held.release();
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    // The cancelled load's chunk goes with its thread (LSan would tell); its run left a current
    // companion, which the new load reads without compiling again.
    LevelsTest::drainOrphans();
    EXPECT_EQ(held.started(), 1);
    EXPECT_EQ(held.mostAtOnce(), 1);
    EXPECT_FALSE(level.hasLoadFailed());
    expectCompiledChunksInMap();
}

TEST_F(LevelMapCompiling, AClearMidCompileOrphansTheLoadsAndALoadAgainWaitsForThem)
{
    ASSERT_TRUE(level.loadLevel("u.txt", true, true));
    LevelsTest::stepUntil(level, [this] { return held.started() == 2; });
    level.clear();
    EXPECT_TRUE(level.getSlots().empty());
    EXPECT_EQ(OrphanedChunkLoadThreads::getInstance().size(), 2u);
    // The same level again at once: its loads wait for the orphaned ones, whose compiles run on; a
    // load that has not started has a timeout that does not run.
    ASSERT_TRUE(level.loadLevel("u.txt", true, true));
    for (int frame = 0; frame < 10; ++frame) {
        level.updateSlots(1.0f / 60.0f);
    }
    for (const auto& slot : level.getSlots()) {
        EXPECT_FLOAT_EQ(slot->getTimeout(), GAME_CHUNK_LOADING_TIMEOUT) << slot->getChunkName();
    }
    // Loads that wait for orphaned reads count as reading, so a run that waits for the reads in
    // flight before a frame waits for those too.
    EXPECT_TRUE(level.isReadingChunks());
    EXPECT_EQ(held.started(), 2);
    held.release();
    LevelsTest::stepUntil(level, [this] { return !level.isLoading(); });
    EXPECT_FALSE(level.isReadingChunks());
    LevelsTest::drainOrphans();
    // Each map was compiled once, by its orphaned load; the chunks those read went with their threads.
    EXPECT_EQ(held.started(), 2);
    EXPECT_EQ(held.mostAtOnce(), 1);
    expectCompiledChunksInMap();
}

} // namespace
