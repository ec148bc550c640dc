#include "CompanionFile.h"

#include "levelchunkcompiler/ChunkCompanion.h"

#include <gtest/gtest.h>

namespace {

using namespace ChunkCompilerTest;
using LevelChunkCompiler::CellRectangle;
using LevelChunkCompiler::ChunkMapTiles;
using LevelChunkCompiler::Side;

// Rows of characters: a digit 1 to 6 is that cell kind, 7 and 8 the down and up side, '.' neither.
ChunkMapTiles tilesOf(const std::vector<std::string>& rows)
{
    ChunkMapTiles tiles;
    tiles.height = static_cast<int32_t>(rows.size());
    tiles.width = static_cast<int32_t>(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) {
            tiles.kinds.push_back(c >= '1' && c <= '6' ? uint8_t(c - '0') : 0);
            tiles.sides.push_back(c == '7' ? Side::Down : c == '8' ? Side::Up : Side::None);
        }
    }
    return tiles;
}

TEST(ChunkCompanionMerge, CoversTheCellsOfOneKindExactlyWithGreedyRectangles)
{
    const struct
    {
        std::vector<std::string> rows;
        uint8_t kind;
        std::vector<CellRectangle> rectangles;
    } cases[] = {
        {{"111", "111"}, 1, {{0, 0, 3, 2}}},
        {{"...", "..."}, 1, {}},
        {{"11.", "1.."}, 1, {{0, 0, 2, 1}, {0, 1, 1, 1}}},
        // A row grows only as wide as the first row's run; what is left starts its own rectangle.
        {{"1.1", "111"}, 1, {{0, 0, 1, 2}, {2, 0, 1, 2}, {1, 1, 1, 1}}},
        {{"11", "11", "1."}, 1, {{0, 0, 2, 2}, {0, 2, 1, 1}}},
        {{".11", "111"}, 1, {{1, 0, 2, 2}, {0, 1, 1, 1}}},
        // Cells of other kinds are neither merged nor crossed.
        {{"131", "131"}, 1, {{0, 0, 1, 2}, {2, 0, 1, 2}}},
        {{"131", "131"}, 3, {{1, 0, 1, 2}}},
        {{"4444", "4554", "4444"}, 4, {{0, 0, 4, 1}, {0, 1, 1, 2}, {3, 1, 1, 2}, {1, 2, 2, 1}}},
        {{"4444", "4554", "4444"}, 5, {{1, 1, 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0] + " kind " + std::to_string(c.kind));
        EXPECT_EQ(LevelChunkCompiler::mergeCellsOfKind(tilesOf(c.rows), c.kind), c.rectangles);
    }
}

TEST(ChunkCompanionRegions, AreFourConnectedAreasOfOneSideKeyedInTheOrderOfTheirFirstCell)
{
    const Side d = Side::Down, u = Side::Up;
    const struct
    {
        std::vector<std::string> rows;
        std::vector<Side> regions;
        std::vector<int8_t> keys;
    } cases[] = {
        {{"....", "...."}, {}, std::vector<int8_t>(8, -1)},
        // Cells that touch only at a corner are two regions.
        {{"7.", ".7"}, {d, d}, {0, -1, -1, 1}},
        // Adjacent cells of the two sides are two regions.
        {{"78", "78"}, {d, u}, {0, 1, 0, 1}},
        // A ring around a cell of no region is one region.
        {{"777", "7.7", "777"}, {d}, {0, 0, 0, 0, -1, 0, 0, 0, 0}},
        // A cell kind does not part a side: only the regions layer does.
        {{"..8", "7.."}, {u, d}, {-1, -1, 0, 1, -1, -1}},
        // A U shape reached from its left arm first.
        {{"8.8", "8.8", "888"}, {u}, {0, -1, 0, 0, -1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0] + "/" + c.rows[1]);
        std::vector<Side> regions;
        std::vector<int8_t> keys;
        std::string error;
        ASSERT_TRUE(LevelChunkCompiler::findRegions(tilesOf(c.rows), regions, keys, error)) << error;
        EXPECT_EQ(regions, c.regions);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ChunkCompanionRegions, AreAtMost127)
{
    // Single cells two apart: 16 x 8 of them, each a region of its own.
    std::vector<std::string> rows(16, std::string(32, '.'));
    for (size_t y = 0; y < rows.size(); y += 2) {
        for (size_t x = 0; x < rows[y].size(); x += 2) {
            rows[y][x] = (x / 2) % 2 == 0 ? '7' : '8';
        }
    }
    std::vector<Side> regions;
    std::vector<int8_t> keys;
    std::string error;
    EXPECT_FALSE(LevelChunkCompiler::findRegions(tilesOf(rows), regions, keys, error));
    EXPECT_NE(error.find("127"), std::string::npos) << error;
    EXPECT_NE(error.find("column 30, row 14"), std::string::npos) << error;

    rows[14][30] = '.';
    ASSERT_TRUE(LevelChunkCompiler::findRegions(tilesOf(rows), regions, keys, error)) << error;
    EXPECT_EQ(regions.size(), 127u);
    EXPECT_EQ(keys[14 * 32 + 28], 126);
}

TEST(ChunkCompanionFile, ATwoSidedMapReadsBackThroughTheGamesSplitAndTheRegionLayout)
{
    const std::string text = mapText(6, 5, 601,
                                     csv({"......", ".33...", "114411", "115561", "......"}, 601),
                                     csv({"777777", "7..777", "......", "......", "888.88"}, 601));
    const std::vector<uint8_t> map(text.begin(), text.end());
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(LevelChunkCompiler::compileChunkMap(map, bytes, error)) << error;

    const CompanionFile companion = readCompanionFile(bytes, 6, 5);
    ASSERT_TRUE(companion.complete);
    Sha1::Digest digest;
    Sha1::digest(map.data(), map.size(), digest);
    EXPECT_EQ(companion.digest, digest);

    EXPECT_EQ(companion.split, (std::vector<Rectanglei>{{0, 2, 2, 2}, {4, 2, 2, 1}, {5, 3, 1, 1}}));
    EXPECT_EQ(companion.tiktak, (std::vector<Rectanglei>{{1, 1, 2, 1}}));
    EXPECT_EQ(companion.warpGates, (std::vector<Rectanglei>{{2, 2, 2, 1}}));
    EXPECT_EQ(companion.pimGates, (std::vector<Rectanglei>{{2, 3, 2, 1}}));
    EXPECT_EQ(companion.loxGates, (std::vector<Rectanglei>{{4, 3, 1, 1}}));
    const std::string kinds = "000000033000114411115561000000";
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(companion.kindAt(x, y), kinds[size_t(y * 6 + x)] - '0') << x << "," << y;
        }
    }

    // The down side above, and the up side below in two parts.
    using Record = CompanionFile::RegionRecord;
    EXPECT_EQ(companion.regions, (std::vector<Record>{{0, 0}, {1, 1}, {2, 1}}));
    EXPECT_EQ(companion.rowCount, 5);
    EXPECT_EQ(companion.columnCount, 6);
    EXPECT_EQ(companion.cellKeys, (std::vector<int8_t>{0, 0, -1, -1, 1, 0, -1, -1, -1, 1, 0, -1, -1, -1, 1,
                                                       0, 0, -1, -1, -1, 0, 0, -1, -1, 2, 0, 0, -1, -1, 2}));
    EXPECT_EQ(companion.cellPadding, std::vector<uint8_t>(30, 0));
}

TEST(ChunkCompanionFile, AMapWithoutTileLayersHasEmptyListsAndAGridOfNoRegion)
{
    const std::string text = mapText(3, 2, 0, "", "");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(LevelChunkCompiler::compileChunkMap(std::vector<uint8_t>(text.begin(), text.end()), bytes, error));
    // Digest, five counts of 0, region count 0, the grid's size and six cells of no region.
    EXPECT_EQ(bytes.size(), 20u + 5 * 4 + 1 + 8 + 6 * 2);
    const CompanionFile companion = readCompanionFile(bytes, 3, 2);
    ASSERT_TRUE(companion.complete);
    EXPECT_TRUE(companion.split.empty() && companion.warpGates.empty());
    EXPECT_TRUE(companion.regions.empty());
    EXPECT_EQ(companion.cellKeys, std::vector<int8_t>(6, -1));
}

} // namespace
