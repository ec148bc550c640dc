#include "Levels/ChunkCellGrid.h"
#include "Levels/ChunkRegionGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The merge as first written: each run ends where the next row is not owned or at the grid's bottom,
// and searches the whole list for the rectangle of its rows that ends at its column. The fast merge
// must give exactly this list.
std::vector<Rectanglei> listScanMerge(const ChunkRegionGrid& region, int32_t width, int32_t height)
{
    std::vector<Rectanglei> rects;
    for (int32_t x = 0; x <= width; ++x) {
        Rectanglei run;
        run.left = x;
        run.right = x + 1;
        run.top = -1;
        run.bottom = -1;
        for (int32_t y = 0; y <= height; ++y) {
            if (x < width && y < height && region.ownsCell(x, y)) {
                if (run.top == -1) {
                    run.top = y;
                }
                run.bottom = y + 1;
                continue;
            }
            if (run.bottom != y && y != height) {
                continue;
            }
            bool merged = false;
            for (Rectanglei& r : rects) {
                if (r.right == run.left && r.top == run.top && r.bottom == run.bottom) {
                    r.right = run.right;
                    merged = true;
                    break;
                }
            }
            if (!merged && run.top != -1) {
                rects.push_back(run);
            }
            run.top = -1;
            run.bottom = -1;
        }
    }
    return rects;
}

// A grid drawn as rows of text: '#' cells belong to region 0, '+' to region 1, others to none.
struct DrawnGrid
{
    explicit DrawnGrid(const std::vector<std::string>& rows)
        : cells(rows.empty() ? 0 : int32_t(rows[0].size()), int32_t(rows.size())), region(0, &cells),
          other(1, &cells)
    {
        for (int32_t y = 0; y < cells.height; ++y) {
            for (int32_t x = 0; x < cells.width; ++x) {
                if (rows[size_t(y)][size_t(x)] == '#') {
                    region.markCell(x, y);
                } else if (rows[size_t(y)][size_t(x)] == '+') {
                    other.markCell(x, y);
                }
            }
        }
    }
    ChunkCellGrid cells;
    ChunkRegionGrid region;
    ChunkRegionGrid other;
};

Rectanglei edges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rectanglei(left, top, right - left, bottom - top);
}

struct MergeCase
{
    const char* name;
    std::vector<std::string> rows;
    // left, top, right, bottom
    std::vector<Rectanglei> expected;
};

class MergeCellsTable : public testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeCellsTable, GivesTheRectanglesInColumnOrder)
{
    DrawnGrid grid(GetParam().rows);
    grid.region.mergeCells();
    EXPECT_EQ(grid.region.getRectangles(), GetParam().expected);
    EXPECT_EQ(grid.region.getRectangles(), listScanMerge(grid.region, grid.cells.width, grid.cells.height));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MergeCellsTable,
    testing::Values(
        MergeCase{"FullColumn", {".#.", ".#.", ".#.", ".#."}, {edges(1, 0, 2, 4)}},
        MergeCase{"LShape", {"##.", "###", "..#"}, {edges(0, 0, 2, 2), edges(2, 1, 3, 3)}},
        // Rows 0-2 and 4-5 in column 0; column 1 repeats the lower run and starts the upper one a row
        // lower, which merges with nothing.
        MergeCase{"TwoRunsInAColumn",
                  {"#.", "##", "##", "..", "##", "##"},
                  {edges(0, 0, 1, 3), edges(0, 4, 2, 6), edges(1, 1, 2, 3)}},
        MergeCase{"Checkerboard",
                  {"#.#", ".#.", "#.#"},
                  {edges(0, 0, 1, 1), edges(0, 2, 1, 3), edges(1, 1, 2, 2), edges(2, 0, 3, 1), edges(2, 2, 3, 3)}},
        MergeCase{"OtherRegionsCellsAreNotOwned", {"#+", "#+"}, {edges(0, 0, 1, 2)}},
        MergeCase{"NoOwnedCell", {"++", ".."}, {}}, MergeCase{"EmptyGrid", {}, {}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Random grids of one to four regions: the rectangles of each region cover exactly its cells, none
// twice, and come in the list-scan merge's order.
TEST(MergeCellsProperty, RectanglesCoverExactlyTheOwnedCellsInTheListScansOrder)
{
    std::mt19937 random(12345);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t width = int32_t(random() % 24) + 1;
        const int32_t height = int32_t(random() % 24) + 1;
        const uint32_t regionCount = random() % 4 + 1;
        ChunkCellGrid cells(width, height);
        std::vector<ChunkRegionGrid> regions;
        for (uint32_t i = 0; i < regionCount; ++i) {
            regions.emplace_back(uint8_t(i), &cells);
        }
        // Some grids are noisy, others blocky, so both many small and few large rectangles occur.
        const uint32_t blockSize = random() % 4 + 1;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                std::mt19937 block(uint32_t(trial * 7919) + uint32_t(x / int32_t(blockSize)) * 104729u +
                                   uint32_t(y / int32_t(blockSize)));
                const uint32_t pick = (blockSize == 1 ? random() : block()) % (regionCount + 1);
                if (pick < regionCount) {
                    regions[pick].markCell(x, y);
                }
            }
        }
        for (ChunkRegionGrid& region : regions) {
            region.mergeCells();
            std::vector<int> covered(size_t(width * height), 0);
            for (const Rectanglei& r : region.getRectangles()) {
                ASSERT_LT(r.left, r.right);
                ASSERT_LT(r.top, r.bottom);
                for (int32_t y = r.top; y < r.bottom; ++y) {
                    for (int32_t x = r.left; x < r.right; ++x) {
                        ++covered[size_t(y * width + x)];
                    }
                }
            }
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(covered[size_t(y * width + x)], region.ownsCell(x, y) ? 1 : 0)
                        << "trial " << trial << " region " << int(region.getId()) << " cell " << x << ", " << y;
                }
            }
            ASSERT_EQ(region.getRectangles(), listScanMerge(region, width, height)) << "trial " << trial;
        }
    }
}

TEST(ChunkRegionGrid, ANewRegionIsOfTheDownSideWithoutRectangles)
{
    ChunkCellGrid cells(2, 2);
    ChunkRegionGrid region(3, &cells);
    EXPECT_EQ(region.getKind(), ChunkRegionGrid::kDown);
    EXPECT_TRUE(region.getRectangles().empty());
    EXPECT_FALSE(region.ownsCell(1, 1));
    EXPECT_EQ(cells.at(1, 1).regionId, ChunkCell::kNoRegion);
    EXPECT_EQ(cells.at(1, 1).kind, 0);
    region.markCell(1, 1);
    EXPECT_TRUE(region.ownsCell(1, 1));
    EXPECT_EQ(cells.at(1, 1).regionId, 3);
    region.setKind(ChunkRegionGrid::kUp);
    EXPECT_EQ(region.getKind(), ChunkRegionGrid::kUp);
}

} // namespace
