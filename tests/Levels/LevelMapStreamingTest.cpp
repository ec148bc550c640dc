#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "ChunkMapFixture.h"
#include "LevelTestSupport.h"

#include <gtest/gtest.h>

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

class LevelMapStreaming : public LevelsTest::ChunkMapFixture
{
protected:
    void SetUp() override
    {
        ChunkMapFixture::SetUp();
        std::string levelText;
        for (const MapPlan& plan : kMaps) {
            std::vector<int8_t> keys;
            for (int32_t x = 0; x < plan.width; ++x) {
                for (int32_t y = 0; y < plan.height; ++y) {
                    keys.push_back(y >= plan.upRow ? 0 : -1);
                }
            }
            const std::string text = LevelsTest::mapText(plan.width, plan.height, "");
            writeMap(plan.name, text);
            writeShippedCompanion(plan.name, text,
                                  LevelsTest::companionBody(
                                      {plan.split, {}, {}, {}, {}},
                                      LevelsTest::regionSection({{0, 255}}, plan.height, plan.width, keys)));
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

} // namespace
