#include "SplitFile.h"

#include "Levels/ChunkCellGrid.h"
#include "Levels/Split.h"
#include "Levels/WarpBackTile.h"

#include "Foundation/BinaryFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

using LevelsTest::intBytes;
using LevelsTest::splitFile;

Rectanglei edges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rectanglei(left, top, right - left, bottom - top);
}

// The cell kind each list of the file writes, in the file's order of the lists.
constexpr int32_t kFileOrderKinds[5] = {Split::kSplitKind, Split::kTiktakKind, Split::kLoxGateKind,
                                        Split::kPimGateKind, Split::kWarpGateKind};

size_t fileIndexOf(int32_t kind)
{
    for (size_t i = 0; i < 5; ++i) {
        if (kFileOrderKinds[i] == kind) {
            return i;
        }
    }
    return 5;
}

struct ReadSplit
{
    ReadSplit(int32_t width, int32_t height, const std::vector<uint8_t>& bytes) : cells(width, height)
    {
        BinaryFile file(bytes);
        split.setCells(&cells);
        split.readRectangles(file);
        split.markCells();
    }
    ChunkCellGrid cells;
    Split split;
};

TEST(SplitLists, AreReadInFileOrderSplitTiktakLoxPimWarp)
{
    // List i of the file holds one rectangle in column i.
    std::vector<std::vector<Rectanglei>> lists;
    for (int32_t i = 0; i < 5; ++i) {
        lists.push_back({edges(i, 0, i + 1, 2)});
    }
    ReadSplit read(5, 2, splitFile(lists));
    EXPECT_EQ(read.split.getSplitRectangles(), lists[0]);
    EXPECT_EQ(read.split.getTiktakRectangles(), lists[1]);
    EXPECT_EQ(read.split.getLoxGateRectangles(), lists[2]);
    EXPECT_EQ(read.split.getPimGateRectangles(), lists[3]);
    EXPECT_EQ(read.split.getGateRectangles(), lists[4]);
    for (int32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(read.cells.at(x, 0).kind, kFileOrderKinds[x]);
        EXPECT_EQ(read.cells.at(x, 1).kind, kFileOrderKinds[x]);
    }
    // Back tiles in marking order: warp, Pim, then Lox gates.
    ASSERT_EQ(read.split.getBackTiles().size(), 3u);
    EXPECT_EQ(read.split.getBackTiles()[0]->getPosition(), Vector2i(4, 0));
    EXPECT_EQ(read.split.getBackTiles()[1]->getPosition(), Vector2i(3, 0));
    EXPECT_EQ(read.split.getBackTiles()[2]->getPosition(), Vector2i(2, 0));
}

struct OverlapCase
{
    int32_t first;
    int32_t second;
    int32_t kept;
};

class SplitOverlaps : public testing::TestWithParam<OverlapCase>
{
};

// Lists are marked warp, Pim, Lox, split, tiktak: the later list's kind stays on a shared cell.
TEST_P(SplitOverlaps, ACellKeepsTheKindOfTheListMarkedLast)
{
    std::vector<std::vector<Rectanglei>> lists(5);
    lists[fileIndexOf(GetParam().first)].push_back(edges(0, 0, 2, 1));
    lists[fileIndexOf(GetParam().second)].push_back(edges(1, 0, 3, 1));
    ReadSplit read(3, 1, splitFile(lists));
    EXPECT_EQ(read.cells.at(0, 0).kind, GetParam().first);
    EXPECT_EQ(read.cells.at(1, 0).kind, GetParam().kept);
    EXPECT_EQ(read.cells.at(2, 0).kind, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SplitOverlaps,
    testing::Values(OverlapCase{4, 5, 5}, OverlapCase{4, 6, 6}, OverlapCase{4, 1, 1}, OverlapCase{4, 3, 3},
                    OverlapCase{5, 6, 6}, OverlapCase{5, 1, 1}, OverlapCase{5, 3, 3}, OverlapCase{6, 1, 1},
                    OverlapCase{6, 3, 3}, OverlapCase{1, 3, 3}, OverlapCase{5, 4, 5}, OverlapCase{3, 1, 3}),
    [](const testing::TestParamInfo<OverlapCase>& info) {
        return "Kinds" + std::to_string(info.param.first) + "And" + std::to_string(info.param.second);
    });

TEST(SplitGates, LookupPrefersWarpThenPimThenLoxAndLeavesRightAndBottomEdgesOut)
{
    // Lox gate over columns 0-5, Pim gate over 2-5, warp gate over 4-5, all rows 0-1.
    ReadSplit read(8, 3, splitFile({{}, {}, {edges(0, 0, 6, 2)}, {edges(2, 0, 6, 2)}, {edges(4, 0, 6, 2)}}));
    EXPECT_EQ(read.split.getGateRectangleAt(0, 0), edges(0, 0, 6, 2));
    EXPECT_EQ(read.split.getGateRectangleAt(3, 1), edges(2, 0, 6, 2));
    EXPECT_EQ(read.split.getGateRectangleAt(5, 1), edges(4, 0, 6, 2));
    EXPECT_EQ(read.split.getGateRectangleAt(6, 0), Rectanglei());
    EXPECT_EQ(read.split.getGateRectangleAt(5, 2), Rectanglei());
    EXPECT_EQ(read.split.getGateRectangleAt(-1, 0), Rectanglei());

    std::vector<Rectanglei> warp{edges(7, 0, 8, 1)};
    std::vector<Rectanglei> pim;
    std::vector<Rectanglei> lox;
    read.split.copyGateRectangles(warp, pim, lox);
    EXPECT_EQ(warp, (std::vector<Rectanglei>{edges(7, 0, 8, 1), edges(4, 0, 6, 2)}));
    EXPECT_EQ(pim, std::vector<Rectanglei>{edges(2, 0, 6, 2)});
    EXPECT_EQ(lox, std::vector<Rectanglei>{edges(0, 0, 6, 2)});
}

TEST(SplitGates, ABackTileIsVerticalWhenItsWidthIsAtMostItsHeight)
{
    ReadSplit read(10, 3, splitFile({{}, {}, {}, {}, {edges(0, 0, 2, 2), edges(3, 0, 6, 2), edges(7, 0, 8, 3)}}));
    ASSERT_EQ(read.split.getBackTiles().size(), 3u);
    const WarpBackTile& square = *read.split.getBackTiles()[0];
    const WarpBackTile& wide = *read.split.getBackTiles()[1];
    const WarpBackTile& tall = *read.split.getBackTiles()[2];
    EXPECT_TRUE(square.isVertical());
    EXPECT_EQ(square.getWidth(), 2);
    EXPECT_EQ(square.getHeight(), 2);
    EXPECT_FALSE(wide.isVertical());
    EXPECT_EQ(wide.getWidth(), 3);
    EXPECT_EQ(wide.getPosition(), Vector2i(3, 0));
    EXPECT_TRUE(tall.isVertical());
    EXPECT_EQ(tall.getHeight(), 3);
}

// Rectangles reaching outside the grid are clipped to it; empty ones, and ones wholly outside, are
// skipped, so marking never leaves the grid.
TEST(SplitFileChecks, RectanglesAreClippedToTheGridAndEmptyOnesSkipped)
{
    const std::vector<uint8_t> bytes = intBytes({
        6,                                 // split
        -2, -1, 4, 3,                      // clipped to (0, 0) - (2, 2)
        3, 3, 0, 2,                        // no width
        1, 1, 2, -5,                       // negative height
        10, 0, 2, 2,                       // wholly right of the grid
        INT_MAX, INT_MAX, INT_MAX, INT_MAX, // saturates, wholly outside
        2, 2, 100, 100,                    // clipped to (2, 2) - (4, 3)
        0, 0, 0, 1, 1, 1, 1, 1,            // tiktak none, Lox none, Pim none, warp (1, 1) 1 x 1
    });
    ReadSplit read(4, 3, bytes);
    EXPECT_EQ(read.split.getSplitRectangles(), (std::vector<Rectanglei>{edges(0, 0, 2, 2), edges(2, 2, 4, 3)}));
    EXPECT_EQ(read.split.getGateRectangles(), std::vector<Rectanglei>{edges(1, 1, 2, 2)});
    EXPECT_EQ(read.cells.at(1, 1).kind, Split::kSplitKind);
    EXPECT_EQ(read.cells.at(3, 2).kind, Split::kSplitKind);
    EXPECT_EQ(read.cells.at(3, 0).kind, 0);
}

struct CountCase
{
    const char* name;
    std::vector<int32_t> values;
    size_t splitCount;
    size_t tiktakCount;
};

class SplitCounts : public testing::TestWithParam<CountCase>
{
};

// A count that is negative or larger than the rest of the file can hold is refused before anything is
// reserved or read, and the lists after it stay empty.
TEST_P(SplitCounts, ACountBeyondTheBytesLeftIsRefused)
{
    ReadSplit read(4, 4, intBytes(GetParam().values));
    EXPECT_EQ(read.split.getSplitRectangles().size(), GetParam().splitCount);
    EXPECT_EQ(read.split.getTiktakRectangles().size(), GetParam().tiktakCount);
    EXPECT_TRUE(read.split.getGateRectangles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SplitCounts,
    testing::Values(CountCase{"Huge", {INT_MAX, 0, 0, 1, 1}, 0, 0}, CountCase{"Negative", {-1, 0, 0, 1, 1}, 0, 0},
                    CountCase{"MostNegative", {INT_MIN}, 0, 0},
                    // One rectangle's 16 bytes fit exactly; the next count finds nothing left.
                    CountCase{"FitsExactly", {1, 0, 0, 1, 1}, 1, 0},
                    CountCase{"OneTooMany", {2, 0, 0, 1, 1, 0, 0, 1}, 0, 0},
                    CountCase{"HugeSecondList", {1, 0, 0, 1, 1, 0x40000000, 0, 0, 1, 1}, 1, 0},
                    CountCase{"EmptyFile", {}, 0, 0}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(SplitFileChecks, WithoutAGridEveryRectangleIsSkipped)
{
    Split split;
    BinaryFile file(splitFile({{edges(0, 0, 1, 1)}, {}, {}, {}, {edges(0, 0, 1, 1)}}));
    split.readRectangles(file);
    split.markCells();
    EXPECT_TRUE(split.getSplitRectangles().empty());
    EXPECT_TRUE(split.getGateRectangles().empty());
    EXPECT_TRUE(split.getBackTiles().empty());
}

} // namespace
