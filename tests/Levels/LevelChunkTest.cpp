/*
 * Checks the chunk as a container, mostly without a level: how records and areas shift when it is
 * placed, how cells and regions are looked up in level coordinates, and what the limits and empty
 * cases answer. Placement is the thread through it all, since setters and queries for cells take
 * level cells while regions mark cells counted from the chunk's own corner. Lookups outside the
 * chunk fall back to its nearest edge cell, and a chunk without cells gives fixed answers.
 */
#include "Levels/ActivationRegion.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"
#include "Levels/Split.h"
#include "Levels/TriggerRegion.h"

#include "SplitFile.h"

#include "Server/ObjectData.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Turns borders into the corner and size that the rectangle takes, with right and bottom
// exclusive: edges(1, 1, 3, 2) is two cells wide and one high.
Rectanglei edges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rectanglei(left, top, right - left, bottom - top);
}

// Placing the chunk moves what names level cells and leaves the points that move at integration.
TEST(LevelChunkPosition, SetPositionMovesRegionsAndAreasButNotThePoints)
{
    LevelChunk chunk(nullptr, Vector2i(8, 6), "w0_test");
    chunk.addObjectData(std::make_unique<DiamondLocationData>(Vector2(3.5f, 2.0f), 0.0f));
    chunk.addActivationRegion("door", edges(1, 1, 3, 2));
    chunk.addTriggerRegion("door", edges(4, 0, 5, 6));
    ScriptArea script;
    script.kind = ScriptAreaKind::Shake;
    script.area = edges(0, 0, 2, 2);
    chunk.addScriptArea(script);
    ParticleAreaData particles;
    particles.area = edges(2, 3, 4, 5);
    chunk.addParticleArea(particles);
    CameraRegion camera;
    camera.regionName = "view";
    camera.area = edges(0, 1, 8, 6);
    chunk.addCameraRegion(camera);
    CameraData point;
    point.position = Vector2(2.5f, 1.0f);
    point.blocking = true;
    chunk.addCameraData(point);
    ColorShift shift;
    shift.position = Vector2(3.0f, 4.0f);
    chunk.addColorShift(shift);
    MusicZone zone;
    zone.position = Vector2(5.0f, 2.0f);
    chunk.addMusicZone(zone);
    chunk.addStartPoint(Vector2(1.0f, 5.0f), 0);
    chunk.addStartPoint(Vector2(2.0f, 5.0f), 1);

    // A negative row shows that the shift is signed: the object at (3.5, 2) lands on (43.5, -1),
    // and the region starting at (1, 1) on (41, -2).
    chunk.setPosition(40, -3);

    EXPECT_EQ(chunk.getPosition(), Vector2i(40, -3));
    EXPECT_EQ(chunk.getPositionF(), Vector2(40.0f, -3.0f));
    EXPECT_EQ(chunk.getObjectData()[0]->getPosition(), Vector2(43.5f, -1.0f));
    EXPECT_EQ(chunk.getActivationRegions()[0]->getArea(), edges(41, -2, 43, -1));
    EXPECT_EQ(chunk.getActivationRegions()[0]->getName(), "door");
    EXPECT_EQ(chunk.getTriggerRegions()[0]->getArea(), edges(44, -3, 45, 3));
    EXPECT_EQ(chunk.getScriptAreas()[0].area, edges(40, -3, 42, -1));
    EXPECT_EQ(chunk.getScriptAreas()[0].kind, ScriptAreaKind::Shake);
    EXPECT_EQ(chunk.getParticleAreas()[0].area, edges(42, 0, 44, 2));
    EXPECT_EQ(chunk.getCameraRegions()[0].area, edges(40, -2, 48, 3));
    // From here on the values are the ones that were added: these points get the position only
    // when the chunk is integrated.
    EXPECT_EQ(chunk.getCameraData()[0].position, Vector2(2.5f, 1.0f));
    EXPECT_EQ(chunk.getColorShifts()[0].position, Vector2(3.0f, 4.0f));
    EXPECT_EQ(chunk.getMusicZones()[0].position, Vector2(5.0f, 2.0f));
    EXPECT_EQ(chunk.getStartPoints().at(0), std::vector<Vector2>{Vector2(1.0f, 5.0f)});
    EXPECT_EQ(chunk.getStartPoints().at(1), std::vector<Vector2>{Vector2(2.0f, 5.0f)});

    // A second placing moves by the difference only.
    chunk.setPosition(41, -3);
    EXPECT_EQ(chunk.getActivationRegions()[0]->getArea(), edges(42, -2, 44, -1));
}

// Records are numbered by their place in the chunk's list, under the chunk's name, and a record the
// chunk does not hold has no index.
TEST(LevelChunkObjects, RecordsAreNumberedInAddOrderWithTheChunksName)
{
    LevelChunk chunk(nullptr, Vector2i(4, 4), "chunks/w1_1_a");
    for (int32_t count = 0; count < 3; ++count) {
        chunk.addObjectData(std::make_unique<DiamondLocationData>(Vector2(), 0.0f));
    }
    for (uint32_t index = 0; index < 3; ++index) {
        const ObjectData* record = chunk.getObjectData()[index].get();
        EXPECT_EQ(chunk.indexOfObjectData(record), index);
        EXPECT_TRUE(record->getObjectId().valid);
        EXPECT_EQ(record->getObjectId(), ObjectId("chunks/w1_1_a", int32_t(index)));
    }
    // The stranger is built with the same values as the held records, so the lookup has to go by
    // the record's address and not by its content. UINT32_MAX stands for not found.
    const DiamondLocationData stranger(Vector2(), 0.0f);
    EXPECT_EQ(chunk.indexOfObjectData(&stranger), UINT32_MAX);

    // A record added after placing lands in level cells.
    chunk.setPosition(10, 2);
    chunk.addObjectData(std::make_unique<DiamondLocationData>(Vector2(1.0f, 1.0f), 0.0f));
    // The new record is shifted by (10, 2) and its index goes on from the list's length, so
    // placing the chunk does not disturb the numbering.
    EXPECT_EQ(chunk.getObjectData()[3]->getPosition(), Vector2(11.0f, 3.0f));
    EXPECT_EQ(chunk.getObjectData()[3]->getObjectId(), ObjectId("chunks/w1_1_a", 3));
}

// What is added after the chunk was placed is moved into level cells at once.
TEST(LevelChunkPosition, AddsAfterPlacingAreMovedByThePosition)
{
    LevelChunk chunk(nullptr, Vector2i(4, 4), "placed");
    chunk.setPosition(10, 2);
    chunk.addTriggerRegion("t", edges(0, 0, 1, 1));
    // Start points and camera points already present are left alone by setPosition, but those
    // added later are shifted at once: (1, 1) becomes (11, 3), and the default camera point at (0,
    // 0) becomes (10, 2).
    chunk.addStartPoint(Vector2(1.0f, 1.0f), 0);
    CameraData point;
    chunk.addCameraData(point);
    EXPECT_EQ(chunk.getTriggerRegions()[0]->getArea(), edges(10, 2, 11, 3));
    EXPECT_EQ(chunk.getStartPoints().at(0)[0], Vector2(11.0f, 3.0f));
    EXPECT_EQ(chunk.getCameraData()[0].position, Vector2(10.0f, 2.0f));
}

TEST(LevelChunkRecords, DefaultsAreThoseOfTheMap)
{
    const CameraData camera;
    EXPECT_EQ(camera.position, Vector2(0.0f, 0.0f));
    EXPECT_FALSE(camera.blocking);
    EXPECT_FALSE(camera.vertical);
    EXPECT_TRUE(camera.followTop);
    const MusicZone zone;
    // Comparing whole vectors checks the length as well: one level for each channel, all silent.
    EXPECT_EQ(zone.channelLevels, std::vector<float>(size_t(MUSIC_NR_OF_CHANNELS), 0.0f));
    EXPECT_TRUE(zone.collectMusic.empty());
    EXPECT_TRUE(zone.cue.empty());
}

// A 3 x 2 chunk at (5, -2) whose cells are numbered by kind = 10 * row + column.
class LevelChunkCells : public testing::Test
{
protected:
    LevelChunkCells() : chunk(nullptr, Vector2i(3, 2), "cells")
    {
        // The chunk has to be placed first, because setCellKind takes level cells. The last cell,
        // local (2, 1), is then level cell (7, -1) and gets kind 12.
        chunk.setPosition(5, -2);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                chunk.setCellKind(5 + x, -2 + y, 10 * y + x);
            }
        }
    }
    LevelChunk chunk;
};

TEST_F(LevelChunkCells, CellsOutsideTheChunkReadItsEdge)
{
    struct Case
    {
        int32_t column, row, kind;
    };
    // The last two cases use the smallest and largest 32-bit values, where subtracting the chunk's
    // position could overflow. The clamp must still pick the right corner: far left and below
    // reads 10, far right and above reads 2.
    for (const Case& c : std::vector<Case>{
             {6, -2, 1},    // inside, top row
             {6, -50, 1},   // above: the top row of the same column
             {6, 40, 11},   // below: the bottom row
             {0, -1, 10},   // left: the first column
             {99, -2, 2},   // right: the last column
             {-2147483647 - 1, 2147483647, 10},
             {2147483647, -2147483647 - 1, 2},
         }) {
        EXPECT_EQ(chunk.getCell(c.column, c.row).kind, c.kind) << c.column << ", " << c.row;
    }
    EXPECT_EQ(chunk.toLocalCell(4, -3), Vector2i(0, 0));
    EXPECT_EQ(chunk.getLocalCell(2, 1).kind, 12);
    EXPECT_EQ(chunk.getTopRow(), -2);
    // The bottom row is exclusive: -2 plus a height of 2 gives 0, while the last row with cells is
    // -1.
    EXPECT_EQ(chunk.getBottomRow(), 0);
}

TEST_F(LevelChunkCells, RegionsAreFoundThroughTheirIds)
{
    ChunkRegionGrid* first = chunk.addRegion();
    ChunkRegionGrid* second = chunk.addRegion();
    ChunkRegionGrid* third = chunk.addRegion();
    EXPECT_EQ(first->getId(), 0);
    EXPECT_EQ(second->getId(), 1);
    EXPECT_EQ(third->getId(), 2);
    // Marking takes cells local to the chunk, so (2, 1) is asked for as level cell (7, -1). The
    // query at (50, 50) clamps to that same corner cell and finds the same region.
    second->markCell(2, 1);
    EXPECT_EQ(chunk.getRegionAtCell(7, -1), second);
    EXPECT_EQ(chunk.getRegionAtCell(50, 50), second);
    EXPECT_EQ(chunk.getCell(5, -2).regionId, ChunkCell::kNoRegion);
    EXPECT_EQ(chunk.getRegionAtCell(5, -2), nullptr);
}

// The side the level reads for a cell is its region's kind, whenever that kind was set: before or
// after the cells were marked, changed later, and 1 for a cell of no region or a cell outside.
TEST_F(LevelChunkCells, ACellsSideIsItsRegionsKindWhenEverItWasSet)
{
    ChunkRegionGrid* before = chunk.addRegion();
    before->setKind(ChunkRegionGrid::kUp);
    before->markCell(0, 0);
    ChunkRegionGrid* after = chunk.addRegion();
    after->markCell(2, 1);
    EXPECT_EQ(chunk.getRegionKindAtCell(5, -2), 0);
    EXPECT_EQ(chunk.getRegionKindAtCell(7, -1), 1) << "a new region is on the down side";
    // The cell was marked while its region was still on the down side, so a kind copied at marking
    // time would be stale here; the change has to reach the cells already marked.
    after->setKind(ChunkRegionGrid::kUp);
    EXPECT_EQ(chunk.getRegionKindAtCell(7, -1), 0);
    EXPECT_EQ(chunk.getRegionKindAtCell(99, 99), 0) << "outside reads the edge cell";
    before->setKind(ChunkRegionGrid::kDown);
    EXPECT_EQ(chunk.getRegionKindAtCell(4, -3), 1);
    EXPECT_EQ(chunk.getRegionKindAtCell(6, -2), 1) << "no region";
    // The sweep covers the chunk's columns 5 to 7 and rows -2 and -1, the cells around them and
    // both integer limits. At each, the direct answer must agree with the one reached through the
    // region.
    for (const int32_t column : {-2147483647 - 1, -1, 0, 4, 5, 6, 7, 8, 9, 2147483647}) {
        for (const int32_t row : {-2147483647 - 1, -4, -3, -2, -1, 0, 1, 2, 2147483647}) {
            const ChunkRegionGrid* region = chunk.getRegionAtCell(column, row);
            EXPECT_EQ(chunk.getRegionKindAtCell(column, row), region != nullptr ? region->getKind() : 1)
                << column << ", " << row;
        }
    }
    // A new grid starts with no region's cells, whatever the old regions' kinds.
    chunk.setSize(Vector2i(3, 2));
    EXPECT_EQ(chunk.getRegionKindAtCell(5, -2), 1);
    EXPECT_EQ(chunk.getRegionAtCell(5, -2), nullptr);
}

TEST(LevelChunkRegions, AChunkHoldsAtMost255Regions)
{
    LevelChunk chunk(nullptr, Vector2i(1, 1), "many");
    for (int i = 0; i < 255; ++i) {
        ASSERT_NE(chunk.addRegion(), nullptr);
    }
    EXPECT_EQ(chunk.getRegions().back()->getId(), 254);
    // The ids 0 to 254 are used up. One more request returns null and leaves the list unchanged,
    // so callers have to check the result.
    EXPECT_EQ(chunk.addRegion(), nullptr);
    EXPECT_EQ(chunk.getRegions().size(), 255u);
    // Even with all ids given out, an unmarked cell belongs to no region, so no id may coincide
    // with the value for none.
    EXPECT_EQ(chunk.getRegionAtCell(0, 0), nullptr);
}

// A chunk whose map failed has no cells: every query answers an open cell of no region.
TEST(LevelChunkEmpty, QueriesOnAnEmptyGridAnswerAnOpenCellOfNoRegion)
{
    // One zero side is enough to leave no cells, and a negative size has to be raised to at least
    // zero, as the size checks below ask.
    for (const Vector2i& size : {Vector2i(0, 0), Vector2i(5, 0), Vector2i(0, 5), Vector2i(-3, -3)}) {
        LevelChunk chunk(nullptr, size, "failed");
        chunk.addRegion();
        EXPECT_FALSE(chunk.toLocalCell(0, 0).has_value());
        // With no cell to write to, the call must do nothing; the kind read back is still 0 and
        // not 7.
        chunk.setCellKind(0, 0, 7);
        EXPECT_EQ(chunk.getCell(0, 0).kind, 0);
        EXPECT_EQ(chunk.getCell(0, 0).regionId, ChunkCell::kNoRegion);
        EXPECT_EQ(chunk.getRegionAtCell(0, 0), nullptr);
        EXPECT_EQ(chunk.getRegionKindAtCell(0, 0), 1);
        EXPECT_EQ(chunk.getSplitRectAt(0, 0), Rectanglei());
        EXPECT_GE(chunk.getSize().x, 0);
        EXPECT_GE(chunk.getSize().y, 0);
        // Regions can be added without any cells, and merging such a region gives no rectangles.
        chunk.getRegions()[0]->mergeCells();
        EXPECT_TRUE(chunk.getRegions()[0]->getRectangles().empty());
    }
}

TEST(LevelChunkCameraRegions, TheFirstRegionOfANameGivesTheArea)
{
    LevelChunk chunk(nullptr, Vector2i(10, 10), "camera");
    CameraRegion first;
    first.regionName = "boss";
    first.area = edges(1, 1, 4, 4);
    CameraRegion second = first;
    second.area = edges(5, 5, 9, 9);
    chunk.addCameraRegion(first);
    // The second region of the same name is kept in the list but does not replace the first in
    // lookups by name. An unknown name gives an empty rectangle.
    chunk.addCameraRegion(second);
    EXPECT_TRUE(chunk.hasCameraRegion("boss"));
    EXPECT_FALSE(chunk.hasCameraRegion("other"));
    EXPECT_EQ(chunk.getCameraRegionArea("boss"), edges(1, 1, 4, 4));
    EXPECT_EQ(chunk.getCameraRegionArea("other"), Rectanglei());
    EXPECT_EQ(chunk.getCameraRegions().size(), 2u);
}

TEST(LevelChunkEdges, EdgeRowsAndNameAreKept)
{
    LevelChunk chunk(nullptr, Vector2i(3, 3), "edges");
    // Starting from -1 shows that getEdgeRows really writes both results, as the default rows are
    // 0.
    int32_t left = -1;
    int32_t right = -1;
    chunk.getEdgeRows(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    chunk.setEdgeRows(2, 1);
    chunk.getEdgeRows(left, right);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(chunk.getName(), "edges");
}

// The split's gate rectangles are found through the chunk in level cells.
TEST(LevelChunkSplit, GateRectanglesAreAnsweredInLevelCells)
{
    BinaryFile file(LevelsTest::splitFile({{}, {}, {}, {}, {edges(1, 1, 3, 3)}}));
    LevelChunk chunk(nullptr, Vector2i(4, 4), "gates");
    // The geometry is loaded before the chunk is placed, and the lookup must still answer in level
    // cells: the gate from (1, 1) to (3, 3) is found as (21, 4) to (23, 6). Column 23 is its
    // exclusive right edge and finds nothing.
    chunk.loadSplitGeometry(file);
    chunk.setPosition(20, 3);
    EXPECT_EQ(chunk.getSplitRectAt(21, 4), edges(21, 4, 23, 6));
    EXPECT_EQ(chunk.getSplitRectAt(23, 4), Rectanglei());
    // Loading also writes the gate into the grid: level cell (22, 5) is local (2, 2), the gate's
    // last cell.
    EXPECT_EQ(chunk.getCell(22, 5).kind, Split::kWarpGateKind);
    EXPECT_EQ(chunk.getSplit().getBackTiles().size(), 1u);
}

TEST(LevelChunkRegions, PaddingReachesPastTheTopAndBottomRows)
{
    LevelChunk chunk(nullptr, Vector2i(4, 6), "padding");
    // The four rectangles cover the four cases in a chunk six rows high: touching both the top and
    // bottom rows, only the top, only the bottom, and neither. Only a side lying on row 0 or row 6
    // is stretched, so the last one, from row 1 to 5, stays as it is.
    std::vector<Rectanglei> rectangles{edges(0, 0, 1, 6), edges(1, 0, 2, 3), edges(2, 3, 3, 6), edges(3, 1, 4, 5)};
    chunk.padRegionRectangles(rectangles);
    const int32_t top = -LEVEL_REGION_PADDING_TOP;
    const int32_t bottom = 6 + LEVEL_REGION_PADDING_BOTTOM;
    EXPECT_EQ(rectangles, (std::vector<Rectanglei>{edges(0, top, 1, bottom), edges(1, top, 2, 3),
                                                   edges(2, 3, 3, bottom), edges(3, 1, 4, 5)}));
    EXPECT_EQ(top, -10000);
    EXPECT_EQ(bottom, 10006);
}

} // namespace
