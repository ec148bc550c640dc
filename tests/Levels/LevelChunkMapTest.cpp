/*
 * Streams three small chunks into a level and checks its map queries in level cells. threeChunks
 * describes the chunks in their own cells, the fixture places them side by side from column 10
 * before each test, and the tests then ask for positions, names, cell kinds, sides, regions and
 * casts. Expected values follow from adding a chunk's position to its own cells. Gravity leaks and
 * the camera reach the level through the client object, which the tests change directly.
 */
#include "Levels/ChunkRegionGrid.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "LevelTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using LevelsTest::ChunkPlan;
using LevelsTest::edges;

// Three chunks placed from column 10: "a" at (10, 0); "b" joins a's right edge row 5 with its left edge
// row 2, so it lies 3 rows lower at (14, 3); "c" joins b's row 1 with its row 3 at (17, 1).
const std::map<std::string, ChunkPlan>& threeChunks()
{
    // Built once on first use and shared by the tests, which is why it is handed out as const.
    static const std::map<std::string, ChunkPlan> plans = [] {
        std::map<std::string, ChunkPlan> p;
        p["a"].width = 4;
        p["a"].height = 6;
        p["a"].rightEdgeRow = 5;
        // Keys are cells within the chunk and values are cell kinds: (1, 0) of "a" is the split
        // cell at level cell (11, 0), and (3, 5) the tiktak cell at (13, 5).
        p["a"].kinds = {{{1, 0}, 1}, {{3, 5}, 3}};
        ChunkPlan& b = p["b"];
        b.width = 3;
        b.height = 8;
        b.leftEdgeRow = 2;
        b.rightEdgeRow = 1;
        b.upSide = {edges(0, 4, 3, 8)};
        // One column and four rows of gate. With b at (14, 3) they become the level cells (15, 3)
        // to (15, 6).
        b.warpGates = {edges(1, 0, 2, 4)};
        b.kinds = {{{2, 2}, 2}};
        ChunkPlan& c = p["c"];
        c.width = 5;
        c.height = 4;
        c.leftEdgeRow = 3;
        // With c at (17, 1) the Lox gate lies at level cell (17, 1) and the Pim gate at (21, 4).
        c.kinds = {{{0, 0}, 6}, {{4, 3}, 5}};
        return p;
    }();
    return plans;
}

class LevelChunkMap : public testing::Test
{
protected:
    // A failure while streaming ends the set-up, so no test runs on a level that is partly loaded.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(LevelsTest::streamAll(level, {"a", "b", "c"}, 10)); }

    LevelsTest::RecordingGame game;
    LevelsTest::LevelClient client;
    // Declared last: the level is constructed with the game, and as members are destroyed in
    // reverse order it goes before the game and the client.
    Level level{game, LevelsTest::readPlans(threeChunks())};
};

TEST_F(LevelChunkMap, ChunksTouchWithTheirJoiningRowsLinedUp)
{
    const struct
    {
        int32_t slot;
        int32_t column, row;
    } placed[] = {{0, 10, 0}, {1, 14, 3}, {2, 17, 1}};
    // A chunk's row is the previous chunk's row plus that one's right edge row minus its own left
    // edge row: 0 + 5 - 2 = 3 for b and 3 + 1 - 3 = 1 for c.
    for (const auto& p : placed) {
        SCOPED_TRACE(p.slot);
        const LevelChunk* chunk = level.getSlots()[size_t(p.slot)]->getChunk();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->getPosition(), Vector2i(p.column, p.row));
        EXPECT_TRUE(level.getSlots()[size_t(p.slot)]->isIntegrated());
    }
    // One entry more than there are chunks: the last is the column after the final chunk, 17 + 5 =
    // 22.
    EXPECT_EQ(level.getChunkStartColumns(), (std::vector<int32_t>{10, 14, 17, 22}));
    // The bounds enclose the three chunks. Their bottom comes from b, which starts at row 3 and is
    // 8 high; right and bottom are exclusive.
    EXPECT_EQ(level.getBounds(), edges(10, 0, 22, 11));
    EXPECT_EQ(level.getBoundsLeft(), 10);
    EXPECT_EQ(level.getBoundsRight(), 22);
    EXPECT_EQ(level.getFirstIntegratedIndex(), 0);
    EXPECT_EQ(level.getLastIntegratedIndex(), 2);
    EXPECT_EQ(level.getFirstIntegratedColumn(), 10);
    EXPECT_EQ(level.countLoadedChunkSlots(), 3);
    EXPECT_TRUE(level.isCellInBounds(21, 10, 0));
    EXPECT_FALSE(level.isCellInBounds(22, 10, 0));
    EXPECT_TRUE(level.isCellInBounds(22, 11, 1));
    EXPECT_FALSE(level.isCellInBounds(10, 0, -1));
}

TEST_F(LevelChunkMap, EveryColumnFindsItsChunkCachedOrNot)
{
    const std::vector<std::unique_ptr<ChunkSlot>>& slots = level.getSlots();
    auto expectedAt = [&slots](int32_t column) {
        // Worked out from the chunks' start columns, independently of the level's own lookup:
        // column 13 is still a, 14 is b and 17 is c.
        const size_t index = column < 14 ? 0 : column < 17 ? 1 : 2;
        return slots[index]->getChunk();
    };
    // Far left and far right give the outer chunks; each column is asked after a lookup that left the
    // cache on another chunk, then again with the cache on its own.
    for (int32_t column : {INT32_MIN, -1000, 9}) {
        EXPECT_EQ(level.findChunkAt(column), slots[0]->getChunk());
    }
    for (int32_t column : {22, 1000, INT32_MAX}) {
        EXPECT_EQ(level.findChunkAt(column), slots[2]->getChunk());
    }
    for (int32_t column = 5; column < 27; ++column) {
        SCOPED_TRACE(column);
        // Columns 0, 15 and 30 lead to a, b and c, so each column is looked up with the cache left
        // on each of the three chunks.
        for (int32_t other : {0, 15, 30}) {
            static_cast<void>(level.findChunkAt(other));
            EXPECT_EQ(level.findChunkAt(column), expectedAt(column));
            EXPECT_EQ(level.findChunkAt(column), expectedAt(column));
        }
    }
}

TEST_F(LevelChunkMap, NamesOfTheChunksAndTheirSlots)
{
    EXPECT_EQ(level.getChunkName(15), "b");
    // A column left of the map belongs to the first chunk.
    EXPECT_EQ(level.getChunkProperty(-50), "a");
    EXPECT_EQ(level.getLevelNames(), (std::vector<std::string>{"a", "b", "c"}));
    client.camera.setPosition(Vector2(18.5f, 3.0f));
    EXPECT_EQ(level.getChunkNameAtCamera(), "c");
    const ChunkSlot* middle = level.getSlots()[1].get();
    EXPECT_EQ(level.getSlotIndexOfChunk(middle->getChunk()), 1);
    EXPECT_EQ(level.findSlotOfChunk(middle->getChunk()), middle);
    EXPECT_EQ(level.getSlotIndexOfChunk(nullptr), -1);
    EXPECT_EQ(level.getNextSlot(middle), level.getSlots()[2].get());
    EXPECT_EQ(level.getPreviousSlot(middle), level.getSlots()[0].get());
    EXPECT_EQ(level.getPreviousSlot(level.getSlots()[0].get()), nullptr);
    EXPECT_EQ(level.getNextSlot(level.getSlots()[2].get()), nullptr);
    // The top is b's first row and the bottom is exclusive, 3 + 8 = 11.
    EXPECT_EQ(level.getChunkTopAt(15.5f), 3);
    EXPECT_EQ(level.getChunkBottomAt(15.5f), 11);
}

TEST_F(LevelChunkMap, CellsSidesAndRegionsInLevelCells)
{
    const struct
    {
        const char* what;
        int32_t x, y;
        int32_t cellKind, tileKind;
    } cases[] = {
        {"split cell of a", 11, 0, 1, 1},
        {"above a reads its top row", 11, -40, 1, 1},
        {"tiktak cell of a", 13, 5, 3, 1},
        {"below a reads its bottom row", 13, 90, 3, 1},
        {"open down side of b", 14, 3, 0, 1},
        {"warp gate of b", 15, 5, 4, 1},
        {"machine cell of b", 16, 5, 2, 1},
        {"up side of b", 16, 8, 0, 0},
        {"below b reads its up-side bottom row", 14, 30, 0, 0},
        {"Lox gate of c", 17, 1, 6, 1},
        {"Pim gate of c", 21, 4, 5, 1},
        {"right of the map reads c's right column", 40, 4, 5, 1},
    };
    // Rows and columns outside a chunk are clamped to its nearest edge: (11, -40) reads a's row 0,
    // and (40, 4) reads column 21. Each case goes through the cell and the world point variants,
    // with a point near the cell's right border to show that the fraction is dropped. Tile kind 0
    // is the up side, with sign -1 and a region; kind 1 is the down side, with sign 1 and none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(level.getCellKind(c.x, c.y), c.cellKind);
        EXPECT_EQ(level.getCellKindAt(Vector2(float(c.x) + 0.5f, float(c.y) + 0.5f)), c.cellKind);
        EXPECT_EQ(level.getChunkTileKind(c.x, c.y), c.tileKind);
        EXPECT_EQ(level.getTileKindAt(float(c.x) + 0.9f, float(c.y)), c.tileKind);
        EXPECT_EQ(level.getTileSign(c.x, c.y), c.tileKind != 0 ? 1 : -1);
        EXPECT_EQ(level.getRegionAtCell(c.x, c.y) != nullptr, c.tileKind == 0);
    }
    level.setCellKind(15, 8, 2);
    EXPECT_EQ(level.getCellKind(15, 8), 2);
    level.setCellKind(15, 8, 0);
    EXPECT_EQ(level.getCellKind(15, 8), 0);
}

// b's up side covers its cells (0, 4) to (3, 8): level cells 14 to 16, rows 7 to 10, one region.
TEST_F(LevelChunkMap, ARegionsRectangleIsInLevelCells)
{
    // Any point of the region gives its whole rectangle; the second point lies in the region's
    // bottom left cell.
    EXPECT_EQ(level.getRegionRect(Vector2(15.5f, 8.5f)), edges(14, 7, 17, 11));
    EXPECT_EQ(level.getRegionRect(Vector2(14.1f, 10.9f)), edges(14, 7, 17, 11));
    // The down side has no region.
    EXPECT_EQ(level.getRegionRect(Vector2(15.5f, 4.5f)), Rectanglei());
}

TEST_F(LevelChunkMap, InsideAGravityLeakTheSidesSwap)
{
    // The leak holds the centres of the cells (15, 7) and (15, 8): one down side, one up side.
    client.leaks.push_back({Vector2(15.5f, 8.0f), 0.6f});
    const struct
    {
        int32_t x, y;
        int32_t stored, seen;
    } cases[] = {{15, 7, 0, 1}, {15, 8, 0, 1}, {14, 3, 1, 0}, {15, 6, 1, 1}, {15, 3, 1, 1}};
    // A small leak on the centre of cell (14, 3), which reaches no other cell's centre and turns
    // this down-side cell to the up side.
    client.leaks.push_back({Vector2(14.5f, 3.5f), 0.1f});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Two queries report the side as the chunk stores it and two apply the leaks. Cell (15, 7)
        // is stored as 0 and seen as 1, while (15, 6), whose centre is 1.5 from the larger leak,
        // gives 1 both ways.
        EXPECT_EQ(level.getStoredTileKind(c.x, c.y), c.stored);
        EXPECT_EQ(level.getTileKindAtUncached(float(c.x), float(c.y)), c.stored);
        EXPECT_EQ(level.lookupTileKind(c.x, c.y), c.seen);
        EXPECT_EQ(level.getTileKindAt(float(c.x) + 0.5f, float(c.y) + 0.5f), c.seen);
    }
    // The override reports the swapped side, here 0 for a cell stored as 1, and returns false
    // where no leak covers the cell.
    int32_t kind = -1;
    EXPECT_TRUE(level.findGravityLeakOverride(14, 3, kind));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(level.findGravityLeakOverride(20, 3, kind));
}

TEST_F(LevelChunkMap, CastsWalkTheCellsAlongAnAxis)
{
    int32_t kind = -1;
    // From a point to itself: one cell visited, its kind reported.
    EXPECT_EQ(level.castAlongAxis({1}, Vector2(11.2f, 0.3f), Vector2(11.7f, 0.9f), 0, kind), 11.5f);
    // Kind 9 occurs nowhere in the map, so the cast misses, yet it still reports the tiktak cell
    // it stood on.
    EXPECT_EQ(level.castAlongAxis({9}, Vector2(13.5f, 5.5f), Vector2(13.5f, 5.5f), 1, kind), Level::kNoHit);
    EXPECT_EQ(kind, 3);
    // No hit: the kind of the last cell visited, here the open cell (14, 3) walking left from (16, 3).
    EXPECT_EQ(level.castForKinds({1, 3}, Vector2(16.5f, 3.5f), Vector2(14.5f, 3.5f), 0), Level::kNoHit);
    // The walk crosses the gate at (15, 5) and ends on the machine cell (16, 5), whose kind 2 is
    // what remains.
    EXPECT_EQ(level.castAlongAxis({7}, Vector2(14.5f, 5.5f), Vector2(16.5f, 5.5f), 0, kind), Level::kNoHit);
    EXPECT_EQ(kind, 2);
    // Up the column 15 of b from below it: the warp gate ends at row 6 of the level.
    EXPECT_EQ(level.castAlongAxis({4}, Vector2(15.5f, 12.5f), Vector2(15.5f, -5.0f), 1, kind), 6.5f);
    EXPECT_EQ(kind, 4);
    // Leftwards from c into b: the machine cell (16, 5) before the gate (15, 5).
    EXPECT_EQ(level.castForKinds({2, 4}, Vector2(19.5f, 5.5f), Vector2(10.0f, 5.5f), 0), 16.5f);
}

TEST_F(LevelChunkMap, SplitCrossingsGiveTheGateBandsCentre)
{
    int32_t kind = -1;
    // The gate of b covers the level cells x 15, y 3 to 6.
    EXPECT_EQ(level.getSplitRectAt(Vector2(15.5f, 4.5f)), edges(15, 3, 16, 7));
    // Unlike a cast, which gives the centre of the cell it hits, a crossing gives the middle of
    // the whole band along the axis: rows 3 to 6 span 3 to 7, so 5. Across the band, one column
    // wide, it is 15.5.
    EXPECT_FLOAT_EQ(level.findSplitCrossing(Vector2(15.5f, 0.0f), Vector2(15.5f, 9.0f), kind, 1), 5.0f);
    EXPECT_EQ(kind, 4);
    EXPECT_FLOAT_EQ(level.findSplitCrossing(Vector2(12.5f, 4.5f), Vector2(16.5f, 4.5f), kind, 0), 15.5f);
    EXPECT_EQ(level.findSplitCrossing(Vector2(10.5f, 2.5f), Vector2(13.5f, 2.5f), kind, 0), Level::kNoHit);
}

TEST_F(LevelChunkMap, SolidCastsAndAreaPassability)
{
    Vector2 hit;
    // The walk passes the gate in column 15 and stops at the machine cell. The hit has the cell's
    // centre along the axis, 16.5, and keeps the start's other coordinate, 5.3.
    EXPECT_TRUE(level.findSolidAlongAxis(Vector2(14.2f, 5.3f), Vector2(20.0f, 5.3f), 0, hit));
    EXPECT_EQ(hit, Vector2(16.5f, 5.3f));
    EXPECT_TRUE(level.findSolidAlongAxis(Vector2(13.7f, 0.0f), Vector2(13.7f, 9.0f), 1, hit));
    EXPECT_EQ(hit, Vector2(13.7f, 5.5f));
    // The gate cells are not solid.
    EXPECT_FALSE(level.findSolidAlongAxis(Vector2(15.5f, 3.0f), Vector2(15.5f, 6.9f), 1, hit));
    // A miss clears the point left by the previous hit.
    EXPECT_EQ(hit, Vector2());

    const struct
    {
        Vector2 a, b;
        int32_t passer;
        bool passable;
    } areas[] = {
        {Vector2(14.0f, 3.0f), Vector2(14.9f, 7.9f), 0, true},
        {Vector2(14.0f, 3.0f), Vector2(15.5f, 4.0f), 0, false},
        {Vector2(15.5f, 4.0f), Vector2(14.0f, 3.0f), 2, true},
        {Vector2(15.0f, 3.0f), Vector2(16.9f, 3.1f), 1, true},
        {Vector2(15.0f, 3.0f), Vector2(16.9f, 5.1f), 1, false},
    };
    // An area passes if the passer may enter each cell it touches, and its corners may come in
    // either order. The last two areas differ in their lower edge: at 3.1 just row 3 is touched,
    // while 5.1 brings in the machine cell (16, 5), which blocks even class 1.
    for (const auto& c : areas) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y);
        EXPECT_EQ(level.isAreaPassable(c.a, c.b, c.passer), c.passable);
    }
}

} // namespace
