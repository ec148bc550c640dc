/*
 * Checks the answers Level gives without any chunk behind them. The static queries, passability
 * and the conversion between world points and cells, are run against tables that include
 * out-of-range input. The other tests build a level from an empty plan and pin down the defaults
 * its callers receive, including how bounds of no size react to margins.
 */
#include "Levels/Level.h"

#include "LevelTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Open cells let each class through and class 0 passes nothing else. The gates differ by class:
// class 1 passes kinds 4 to 6, class 2 kinds 4 and 5, class 3 kinds 4 and 6, class 4 just kind 4.
// Kinds outside the known range block like walls.
TEST(LevelPassability, EveryKindForEveryPasserClass)
{
    // Rows: cell kinds -1 to 7; columns: passer classes 0 to 4.
    const bool expected[9][5] = {
        {false, false, false, false, false}, // -1
        {true, true, true, true, true},      // 0 open
        {false, false, false, false, false}, // 1 split
        {false, false, false, false, false}, // 2 machine
        {false, false, false, false, false}, // 3 tiktak
        {false, true, true, true, true},     // 4 warp gate
        {false, true, true, false, false},   // 5 Pim gate
        {false, true, false, true, false},   // 6 Lox gate
        {false, false, false, false, false}, // 7
    };
    for (int32_t kind = -1; kind <= 7; ++kind) {
        for (int32_t passer = 0; passer <= 4; ++passer) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", class " << passer);
            // Rows start at kind -1, hence the shift by one: kind 5 with class 2 reads
            // expected[6][2], which is true.
            EXPECT_EQ(Level::isPassable(kind, passer), expected[kind + 1][passer]);
        }
    }
}

// Negative coordinates round down and not towards zero, so -1.5 lies in cell -2. Values beyond the
// int32_t range stop at its ends, and NaN becomes cell 0.
TEST(LevelCells, WorldPointsFloorIntoCellsAndCellsGiveTheirCentres)
{
    const struct
    {
        float x, y;
        int32_t cellX, cellY;
    } cases[] = {
        {0.0f, 0.0f, 0, 0},
        {0.99f, 1.0f, 0, 1},
        {-0.01f, -1.0f, -1, -1},
        {-1.5f, 2.5f, -2, 2},
        {3e10f, -3e10f, INT_MAX, INT_MIN},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const Vector2i cell = Level::worldToCell(c.x, c.y);
        EXPECT_EQ(cell.x, c.cellX);
        EXPECT_EQ(cell.y, c.cellY);
    }
    EXPECT_EQ(Level::cellToWorld(-2, 3), Vector2(-1.5f, 3.5f));
}

// Without an integrated chunk the game still asks: every cell is open, on the down side, of no region
// and outside any split rectangle.
TEST(LevelCells, AnEmptyLevelAnswersAnOpenDownSideEverywhere)
{
    LevelsTest::RecordingGame game;
    Level level(game, LevelsTest::readPlans({}));
    EXPECT_EQ(level.findChunkAt(0), nullptr);
    EXPECT_EQ(level.getChunkName(5), "");
    EXPECT_EQ(level.getChunkProperty(5), "");
    EXPECT_EQ(level.getChunkNameAtCamera(), "");
    EXPECT_EQ(level.getCellKind(3, 4), 0);
    EXPECT_EQ(level.getTileKindAt(3.5f, 4.5f), 1);
    EXPECT_EQ(level.getTileSign(3, 4), 1);
    EXPECT_EQ(level.getRegionAtCell(3, 4), nullptr);
    EXPECT_EQ(level.getSplitRectAt(Vector2(3.5f, 4.5f)), Rectanglei());
    EXPECT_EQ(level.getChunkTopAt(2.0f), 0);
    EXPECT_EQ(level.getChunkBottomAt(2.0f), 0);
    // Index 0 is also the answer when nothing is integrated, so it does not prove that a chunk
    // exists; the count of loaded slots tells the two apart.
    EXPECT_EQ(level.getFirstIntegratedIndex(), 0);
    EXPECT_EQ(level.getLastIntegratedIndex(), 0);
    EXPECT_EQ(level.getFirstIntegratedColumn(), 0);
    EXPECT_EQ(level.countLoadedChunkSlots(), 0);
    EXPECT_EQ(level.getBounds(), Rectanglei());
    EXPECT_TRUE(level.isAreaPassable(Vector2(0.0f, 0.0f), Vector2(3.0f, 3.0f), 0));
    // Starts away from zero to show that a miss overwrites the point with the zero vector.
    Vector2 hit(7.0f, 7.0f);
    EXPECT_FALSE(level.findSolidAlongAxis(Vector2(0.0f, 0.0f), Vector2(9.0f, 0.0f), 0, hit));
    EXPECT_EQ(hit, Vector2());
    // With no chunk to store it, the new kind is dropped and the cell still reads as open.
    level.setCellKind(1, 1, 2);
    EXPECT_EQ(level.getCellKind(1, 1), 0);
    EXPECT_FALSE(level.isLoading());
    EXPECT_FALSE(level.integrateLoadedChunks(0.1f, true));
}

TEST(LevelCells, BoundsMarginsGrowAndShrinkTheRectangle)
{
    LevelsTest::RecordingGame game;
    Level level(game, LevelsTest::readPlans({}));
    // The empty bounds hold no cell; a margin of one grows them to the cells -1 and 0.
    const struct
    {
        int32_t x, y, margin;
        bool inside;
    } cases[] = {
        {0, 0, 0, false},
        {0, 0, 1, true},
        {-1, -1, 1, true},
        {1, 0, 1, false},
        {-INT_MAX, -INT_MAX, INT_MAX, true},
        {INT_MIN, 0, INT_MAX, false},
        {0, 0, INT_MIN, false},
    };
    // The extreme margins test the arithmetic: INT_MAX stretches the left edge to exactly
    // -INT_MAX, which is inside, while INT_MIN is one cell further out. For a margin of INT_MIN
    // the left edge, 0 - INT_MIN, does not fit in int32_t and must not wrap into a rectangle that
    // holds cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " margin " << c.margin);
        EXPECT_EQ(level.isCellInBounds(c.x, c.y, c.margin), c.inside);
    }
}

} // namespace
