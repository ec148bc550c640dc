/*
 * Feeds hand-built byte sections to ChunkMapReader and checks which regions, sides and cells end
 * up on a LevelChunk. The reader is given the chunk through setChunk first and then reads from a
 * BinaryFile; the tests look at the chunk afterwards, not at the reader. One test runs a table of
 * odd keys, counts and grid sizes, and the other cuts a single body at every length. Owned cells
 * are compared through a helper that lists them per region id.
 */
#include "ChunkMapFixture.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"
#include "Levels/Split.h"

#include "Foundation/BinaryFile.h"

#include <gtest/gtest.h>

#include <vector>

using namespace LevelsTest;

namespace {

// For each region id, the cells it owns, column by column.
using OwnedCells = std::vector<std::vector<Vector2i>>;

// Keeps one list per region in id order, empty where a region owns nothing, so a list's index is
// the region id. With x in the outer loop the cells come out in the order the tables use: (0, 1)
// before (1, 0).
OwnedCells ownedCells(const LevelChunk& chunk)
{
    OwnedCells owned;
    for (const auto& region : chunk.getRegions()) {
        owned.emplace_back();
        for (int32_t x = 0; x < chunk.getSize().x; ++x) {
            for (int32_t y = 0; y < chunk.getSize().y; ++y) {
                if (region->ownsCell(x, y)) {
                    owned.back().push_back(Vector2i(x, y));
                }
            }
        }
    }
    return owned;
}

// kinds and owned are both indexed by region id. owned needs an entry even for a region without
// cells, because the area check below reads owned[id] for each created region.
struct RegionCase
{
    const char* what;
    std::vector<uint8_t> section;
    std::vector<int32_t> kinds;
    OwnedCells owned;
};

TEST(ChunkCompanionRegions, RegionTablesAndGridsAsTheChunkReadsThem)
{
    // The 2 and 3 after the keys are the grid's height and width, and its entries run down the
    // columns: entry 5 is x = 5 / 2 = 2 and y = 5 % 2 = 1. Ids follow the order of the table, so
    // key 1 listed first is id 0.
    const RegionCase cases[] = {
        {"keys 1, 0 give ids 0, 1",
         regionSection({{1, 0}, {0, 1}}, 2, 3, {1, 1, 0, -1, -1, 0}),
         {ChunkRegionGrid::kDown, ChunkRegionGrid::kUp},
         {{{0, 0}, {0, 1}}, {{1, 0}, {2, 1}}}},
        {"any up-side byte but 0 is the up side",
         regionSection({{0, 255}, {1, 0}, {2, 2}}, 2, 3, {-1, -1, -1, -1, -1, -1}),
         {ChunkRegionGrid::kUp, ChunkRegionGrid::kDown, ChunkRegionGrid::kUp},
         {{}, {}, {}}},
        {"cells come column by column",
         regionSection({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, 2, 3, {0, 1, 2, 3, 4, 5}),
         {1, 1, 1, 1, 1, 1},
         {{{0, 0}}, {{0, 1}}, {{1, 0}}, {{1, 1}}, {{2, 0}}, {{2, 1}}}},
        {"no regions and no cells", regionSection({}, 2, 3, {-1, -1, -1, -1, -1, -1}), {}, {}},
        {"a grid of another height is skipped", regionSection({{0, 0}}, 3, 2, {0, 0, 0, 0, 0, 0}), {1}, {{}}},
        {"a grid of another width is skipped", regionSection({{0, 0}}, 2, 2, {0, 0, 0, 0}), {1}, {{}}},
        {"a key outside the table names no region",
         regionSection({{0, 0}, {5, 0}}, 2, 3, {0, 5, 1, -7, -1, 0}),
         {1, 1},
         {{{0, 0}, {2, 1}}, {}}},
        {"a repeated key keeps its first region",
         regionSection({{0, 0}, {0, 1}}, 2, 3, {0, 0, -1, -1, -1, -1}),
         {1, 0},
         {{{0, 0}, {0, 1}}, {}}},
        {"a negative count reads no regions", {0x80, 0, 0}, {}, {}},
        {"a grid cut off marks nothing", regionSection({{0, 0}}, 2, 3, {0, 0, 0, 0, 0}), {1}, {{}}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        LevelChunk chunk(nullptr, Vector2i(3, 2), "c");
        ChunkMapReader reader;
        reader.setChunk(&chunk);
        BinaryFile file(c.section);
        reader.readRegions(file);
        std::vector<int32_t> kinds;
        for (const auto& region : chunk.getRegions()) {
            kinds.push_back(region->getKind());
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(ownedCells(chunk), c.owned);
        // Every created region is merged into rectangles covering its cells.
        for (size_t id = 0; id < chunk.getRegions().size(); ++id) {
            // Summing areas also shows rectangles that overlap, since a cell covered twice raises
            // the total.
            int32_t covered = 0;
            for (const Rectanglei& r : chunk.getRegions()[id]->getRectangles()) {
                covered += (r.right - r.left) * (r.bottom - r.top);
            }
            EXPECT_EQ(covered, int32_t(c.owned[id].size()));
        }
    }
}

TEST(ChunkCompanionRegions, EveryTruncationReadsOnlyWhatIsThere)
{
    const std::vector<uint8_t> whole =
        companionBody({{Rectanglei(0, 1, 3, 1)}, {Rectanglei(0, 0, 1, 1)}, {}, {}, {}},
                      regionSection({{1, 0}, {0, 255}}, 2, 3, {1, -1, 0, -1, 0, 1}));
    // The bound takes in the uncut body, the one length at which regions may own cells.
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        LevelChunk chunk(nullptr, Vector2i(3, 2), "c");
        ChunkMapReader reader;
        reader.setChunk(&chunk);
        BinaryFile file(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
        // Both reads share the file's position, and the region section lies behind the split
        // geometry, so this order is needed.
        reader.readSplitGeometry(file);
        reader.readRegions(file);
        const OwnedCells owned = ownedCells(chunk);
        if (length == whole.size()) {
            EXPECT_EQ(owned, (OwnedCells{{{0, 0}, {2, 1}}, {{1, 0}, {2, 0}}}));
            EXPECT_EQ(chunk.getSplit().getSplitRectangles().size(), 1u);
        } else {
            // A cut can still leave regions from the table, so their number is left open, but a
            // body just one byte short must already mark no cell.
            for (const std::vector<Vector2i>& cells : owned) {
                EXPECT_TRUE(cells.empty());
            }
        }
    }
}

} // namespace
