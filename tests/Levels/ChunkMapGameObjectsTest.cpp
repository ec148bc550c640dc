/*
 * Checks what a ChunkMapReader puts into a chunk for tile objects. Some tests go through
 * addGameObject, which picks the handlers by the tileset's name and the tile's number within it;
 * others call one read method directly and look at the values it stores. Results are read back
 * from the chunk, as totals through countsOf and expectCounts or as single records through the
 * fixture's record. The totals cover the whole chunk, so a test that counts anew calls useTilesets
 * first. Many expected positions rest on the fixture's default tile, which at (4, 6) with 2 x 2
 * cells has its centre at (5, 7).
 */
#include "ChunkMapGameObjectsFixture.h"

#include "Levels/ChunkRegionGrid.h"
#include "Levels/DecorationObjects.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelsTest;

namespace {

class ChunkMapGameObjects : public ChunkMapGameObjectFixture
{
};

// How many records of each kind the chunk holds.
struct Counts
{
    size_t records = 0;
    size_t cameras = 0;
    size_t colorShifts = 0;
    size_t musicZones = 0;
    size_t startPoints = 0;
    size_t decorations = 0;
};

// Start points are kept per character, so their sizes are summed: a combined start, with one point
// for each of two characters, counts as 2.
Counts countsOf(const LevelChunk& chunk)
{
    Counts counts;
    counts.records = chunk.getObjectData().size();
    counts.cameras = chunk.getCameraData().size();
    counts.colorShifts = chunk.getColorShifts().size();
    counts.musicZones = chunk.getMusicZones().size();
    for (const auto& [character, points] : chunk.getStartPoints()) {
        counts.startPoints += points.size();
    }
    counts.decorations = chunk.getDecorations().getCount();
    return counts;
}

// Compares field by field so that a failure names the kind that is off. Fields left out of a
// braced Counts are 0, so passing {} expects an empty chunk.
void expectCounts(const LevelChunk& chunk, const Counts& expected)
{
    const Counts counts = countsOf(chunk);
    EXPECT_EQ(counts.records, expected.records);
    EXPECT_EQ(counts.cameras, expected.cameras);
    EXPECT_EQ(counts.colorShifts, expected.colorShifts);
    EXPECT_EQ(counts.musicZones, expected.musicZones);
    EXPECT_EQ(counts.startPoints, expected.startPoints);
    EXPECT_EQ(counts.decorations, expected.decorations);
}

// Adds one tile per case to a fresh chunk and compares the totals, which shows which handler ran,
// or that none did. Tiles without a handler must leave the chunk empty.
TEST_F(ChunkMapGameObjects, TheTilesetAndTileNumberChooseTheHandler)
{
    struct Case
    {
        const char* what;
        int32_t gid;
        std::map<std::string, std::string> properties;
        Counts counts;
    };
    // The numbers follow the order of the fields in Counts: records, cameras, colour shifts, music
    // zones, start points, decorations. The totem's {1, 0, 0, 1, 0, 0} is thus a record plus a
    // music zone. Machine part 203 becomes a record when its depth is 1 and a decoration when it
    // has no depth.
    const Case cases[] = {
        {"camera", 9, {}, {0, 1, 0, 0, 0, 0}},
        {"diamond place", 1, {}, {1, 0, 0, 0, 0, 0}},
        {"colour shift", 10, {}, {0, 0, 1, 0, 0, 0}},
        {"music zone", 25, {}, {0, 0, 0, 1, 0, 0}},
        {"combined start", 17, {}, {0, 0, 0, 0, 2, 0}},
        {"Pim's start", 18, {}, {0, 0, 0, 0, 1, 0}},
        {"Lox's start", 19, {}, {0, 0, 0, 0, 1, 0}},
        {"save point", 20, {}, {0, 0, 0, 0, 2, 0}},
        {"gravity leak", 33, {}, {1, 0, 0, 0, 0, 0}},
        {"power-up", 2, {}, {1, 0, 0, 0, 0, 0}},
        {"an objects tile of no handler", 3, {}, {0, 0, 0, 0, 0, 0}},
        {"bouncer", 109, {}, {1, 0, 0, 0, 0, 0}},
        {"fin", 101, {}, {1, 0, 0, 0, 0, 0}},
        {"totem", 117, {}, {1, 0, 0, 1, 0, 0}},
        {"Wuz", 125, {}, {1, 0, 0, 0, 0, 0}},
        {"a cast tile of no handler", 102, {}, {0, 0, 0, 0, 0, 0}},
        {"machine part at depth 1", 203, {{"depth", "1"}}, {1, 0, 0, 0, 0, 0}},
        {"machine part behind", 203, {}, {0, 0, 0, 0, 0, 1}},
        {"valve", 217, {}, {1, 0, 0, 0, 0, 0}},
        {"a machines tile of no handler", 218, {}, {0, 0, 0, 0, 0, 0}},
        {"level man", 305, {}, {1, 0, 0, 0, 0, 0}},
        {"secret man", 402, {{"level", "back"}}, {1, 0, 0, 0, 0, 0}},
        {"decoration", 502, {}, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useTilesets(kGameTilesets);
        reader->addGameObject(tile(c.gid, c.properties));
        expectCounts(*chunk, c.counts);
    }
}

// Moves the "objects" tileset to firstgid 201 and expects gid 209 to act as a camera: 209 - 201 =
// 8 is the same offset as that of gid 9 from firstgid 1. Names that differ in case or by a
// trailing space find no handler.
TEST_F(ChunkMapGameObjects, TilesetNamesAreComparedWithCaseAndFirstgidsCountTheTiles)
{
    useTilesets(" <tileset firstgid=\"201\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\">\n"
                "  <image source=\"o.png\" width=\"256\" height=\"256\"/>\n </tileset>\n");
    reader->addGameObject(tile(209));
    expectCounts(*chunk, {0, 1, 0, 0, 0, 0});

    for (const char* name : {"Objects", "OBJECTS", "objects ", "splitkinds"}) {
        SCOPED_TRACE(name);
        useTilesets(std::string(" <tileset firstgid=\"1\" name=\"") + name +
                    "\" tilewidth=\"32\" tileheight=\"32\">\n"
                    "  <image source=\"o.png\" width=\"256\" height=\"256\"/>\n </tileset>\n");
        reader->addGameObject(tile(9));
        expectCounts(*chunk, {});
    }
}

// Each switch has a block of its own, so the first override is destroyed before the second is
// made.
TEST_F(ChunkMapGameObjects, DebuggingSwitchesDropMachinesAndSecretMen)
{
    {
        const ConstantOverride<bool> machines(DEBUGGING_DISABLE_MACHINES, true);
        for (int32_t gid : {203, 217}) {
            useTilesets(kGameTilesets);
            // With and without a depth, since machine part 203 would otherwise take two different
            // paths, to a record and to a decoration.
            reader->addGameObject(tile(gid, {{"depth", "1"}}));
            reader->addGameObject(tile(gid));
            expectCounts(*chunk, {});
        }
    }
    {
        const ConstantOverride<bool> secretMen(DEBUGGING_DISABLE_SECRET_MEN, true);
        useTilesets(kGameTilesets);
        reader->addGameObject(tile(401, {{"level", "back"}}));
        expectCounts(*chunk, {});
    }
}

// Gives two constants the same tile number and expects both handlers to run for a single tile, not
// just the first match.
TEST_F(ChunkMapGameObjects, TwoConstantsOfOneNumberRunBothHandlersInTableOrder)
{
    // The combined start comes before Pim's own start in the table.
    const ConstantOverride<int32_t> pimStart(LEVEL_PIM_START, 17);
    // The marker's centre is (20, 10). The combined start puts Pim 5 cells to its left, at 15, and
    // Pim's own start puts him on the centre, so the order of 15 and 20 in his list shows the
    // order of the handlers.
    reader->addGameObject(tile(17, {}, Vector2(19.0f, 9.0f)));
    const std::vector<Vector2>& pim = chunk->getStartPoints().at(0);
    ASSERT_EQ(pim.size(), 2u);
    EXPECT_EQ(pim[0], Vector2(15.0f, 10.0f));
    EXPECT_EQ(pim[1], Vector2(20.0f, 10.0f));
    EXPECT_EQ(chunk->getStartPoints().at(1), std::vector<Vector2>{Vector2(25.0f, 10.0f)});

    // The camera comes before the diamond place.
    const ConstantOverride<int32_t> diamond(LEVEL_DIAMOND_GID, 9);
    useTilesets(kGameTilesets);
    reader->addGameObject(tile(9));
    expectCounts(*chunk, {1, 1, 0, 0, 0, 0});
}

// Covers the difference between a missing property and an unreadable one, which do not end in the
// same value.
TEST_F(ChunkMapGameObjects, CameraPointsTakeTheirDefaultsAndFlags)
{
    struct Case
    {
        std::map<std::string, std::string> properties;
        float zoom;
        float offset;
        bool blocking;
        bool vertical;
        bool followTop;
    };
    // A missing zoom is 1, but the word "near" is no number and gives 0. In the same way followTop
    // is true when missing and false for a word such as "nope", while "Yes", "T" and "1" all count
    // as true.
    const Case cases[] = {
        {{}, 1.0f, 0.0f, false, false, true},
        {{{"followTop", "nope"}}, 1.0f, 0.0f, false, false, false},
        {{{"zoom", "1.5"}, {"offset", "-2"}, {"blocking", "Yes"}, {"vertical", "T"}, {"followTop", "1"}},
         1.5f,
         -2.0f,
         true,
         true,
         true},
        {{{"zoom", "near"}, {"blocking", "no"}}, 0.0f, 0.0f, false, false, true},
    };
    for (const Case& c : cases) {
        useTilesets(kGameTilesets);
        reader->readCamera(tile(9, c.properties));
        ASSERT_EQ(chunk->getCameraData().size(), 1u);
        const CameraData& camera = chunk->getCameraData()[0];
        EXPECT_EQ(camera.position, Vector2(5.0f, 7.0f));
        EXPECT_EQ(camera.zoom, c.zoom);
        EXPECT_EQ(camera.offset, c.offset);
        EXPECT_EQ(camera.blocking, c.blocking);
        EXPECT_EQ(camera.vertical, c.vertical);
        EXPECT_EQ(camera.followTop, c.followTop);
    }
}

// Calls each read method twice, with few or no properties for the defaults and then with written
// values. The default range differs by kind: 160 for a colour shift and 180 for a music zone.
TEST_F(ChunkMapGameObjects, ColourShiftsAndMusicZonesSitAtTheCentre)
{
    reader->readColorShift(tile(10));
    reader->readColorShift(tile(10, {{"theme", "w1_dusk"}, {"range", "40"}}));
    ASSERT_EQ(chunk->getColorShifts().size(), 2u);
    EXPECT_EQ(chunk->getColorShifts()[0].position, Vector2(5.0f, 7.0f));
    EXPECT_EQ(chunk->getColorShifts()[0].theme, "");
    EXPECT_EQ(chunk->getColorShifts()[0].range, 160.0f);
    EXPECT_EQ(chunk->getColorShifts()[1].theme, "w1_dusk");
    EXPECT_EQ(chunk->getColorShifts()[1].range, 40.0f);

    reader->readMusicZone(
        tile(25, {{"1", "0.5"}, {"7", "1"}, {"8", "1"}, {"0", "1"}, {"collectMusic", "3,,5,"}}));
    reader->readMusicZone(tile(25, {{"cue", "w1l1"}, {"range", "90"}, {"collectMusic", ",x,2"}}));
    ASSERT_EQ(chunk->getMusicZones().size(), 2u);
    const MusicZone& first = chunk->getMusicZones()[0];
    EXPECT_EQ(first.position, Vector2(5.0f, 7.0f));
    // The properties "1" to "7" fill the indices 0 to 6, so "1" sets the first level and "7" the
    // last. "0" and "8" name no channel and are ignored.
    EXPECT_EQ(first.channelLevels, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
    // Empty parts of the list are dropped, so "3,,5," gives two numbers and not four.
    EXPECT_EQ(first.collectMusic, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(first.range, 180.0f);
    EXPECT_EQ(first.cue, "");
    const MusicZone& second = chunk->getMusicZones()[1];
    EXPECT_EQ(second.cue, "w1l1");
    EXPECT_EQ(second.range, 90.0f);
    EXPECT_EQ(second.channelLevels, std::vector<float>(7, 0.0f));
    // A part that is no number counts as 0.
    EXPECT_EQ(second.collectMusic, (std::vector<int32_t>{0, 2}));
}

// Both the combined start and the save point place a pair, and the distance constant is the whole
// gap between the two players, half of it on each side of the marker's centre.
TEST_F(ChunkMapGameObjects, StartPairsPlacePimLeftAndLoxRightOfTheMarker)
{
    for (int32_t gid : {17, 20}) {
        useTilesets(kGameTilesets);
        reader->addGameObject(tile(gid, {}, Vector2(19.0f, 9.0f)));
        EXPECT_EQ(chunk->getStartPoints().at(0), std::vector<Vector2>{Vector2(15.0f, 10.0f)});
        EXPECT_EQ(chunk->getStartPoints().at(1), std::vector<Vector2>{Vector2(25.0f, 10.0f)});
    }
    // With a gap of 4 around the centre (5, 7), Pim stands at 5 - 2 = 3 and Lox at 5 + 2 = 7. The
    // single start for character 1 then goes behind Lox's first point, at the centre itself.
    const ConstantOverride<float> distance(LEVEL_CHECKPOINT_DISTANCE_BETWEEN_PLAYERS, 4.0f);
    useTilesets(kGameTilesets);
    reader->readStartPair(tile(17));
    reader->readStartPoint(tile(18), 1);
    EXPECT_EQ(chunk->getStartPoints().at(0), std::vector<Vector2>{Vector2(3.0f, 7.0f)});
    EXPECT_EQ(chunk->getStartPoints().at(1),
              (std::vector<Vector2>{Vector2(7.0f, 7.0f), Vector2(5.0f, 7.0f)}));
}

// Reads one leak with little more than its speeds, for the defaults, and one with the other
// settings written out.
TEST_F(ChunkMapGameObjects, GravityLeaksReadTheirSettingsAndStandInsideTheEdgeOfTheirSide)
{
    reader->readGravityLeak(tile(33, {{"speedx", "-3"}, {"speedy", "-2"}}));
    const GravityLeakData* leak = record<GravityLeakData>(0);
    ASSERT_NE(leak, nullptr);
    const GravityLeakSettings settings = leak->getSettings();
    // The x speed loses its sign and the y speed keeps it: -3 and -2 become 3 and -2.
    EXPECT_EQ(settings.maxSpeed, Vector2(3.0f, -2.0f));
    EXPECT_EQ(settings.size, 13.0f);
    EXPECT_EQ(settings.acceleration, Vector2(0.0f, 0.0f));
    EXPECT_EQ(settings.interval, 4.0f);
    EXPECT_EQ(settings.growTime, 1.0f);
    EXPECT_FALSE(settings.solo);
    EXPECT_FALSE(settings.collision);
    EXPECT_EQ(leak->getDelay(), 0.0f);
    // No region holds the cell: the down side, half a cell above the bottom edge.
    EXPECT_EQ(leak->getPosition(), Vector2(5.0f, 7.5f));

    useTilesets(kGameTilesets);
    reader->readGravityLeak(tile(33, {{"size", "4"},
                                      {"accelerationx", "1.5"},
                                      {"accelerationy", "-1"},
                                      {"interval", "2"},
                                      {"growtime", "0.25"},
                                      {"delay", "3"},
                                      {"solo", "yes"},
                                      {"collision", "true"}}));
    // The index is 0 again because useTilesets has made a new chunk. The earlier pointer went with
    // the old one and must not be used after that call.
    leak = record<GravityLeakData>(0);
    ASSERT_NE(leak, nullptr);
    EXPECT_EQ(leak->getSettings().size, 4.0f);
    EXPECT_EQ(leak->getSettings().acceleration, Vector2(1.5f, -1.0f));
    EXPECT_EQ(leak->getSettings().interval, 2.0f);
    EXPECT_EQ(leak->getSettings().growTime, 0.25f);
    EXPECT_TRUE(leak->getSettings().solo);
    EXPECT_TRUE(leak->getSettings().collision);
    EXPECT_EQ(leak->getDelay(), 3.0f);
}

// Compares the two standing points of a 2 x 2 tile: one on the edge, the other half a cell inside
// it, both at the middle of the tile's width. At (8, 2) the bottom edge is 2 + 2 = 4 and the inset
// point 3.5; at (4.75, 6.5) the top edge is 6.5 and the inset point 7.
TEST_F(ChunkMapGameObjects, StandingPointsFollowTheRegionOfTheTopLeftCell)
{
    ChunkRegionGrid* up = chunk->addRegion();
    ASSERT_NE(up, nullptr);
    up->setKind(ChunkRegionGrid::kUp);
    up->markCell(4, 6);
    // This region is given no kind, and its cell is expected to count as the down side.
    ChunkRegionGrid* down = chunk->addRegion();
    ASSERT_NE(down, nullptr);
    down->markCell(8, 2);
    struct Case
    {
        Vector2 position;
        Vector2 inset;
        Vector2 edge;
    };
    const Case cases[] = {
        // The up side's region: the top edge. The fraction of the position is cut for the cell.
        {{4.75f, 6.5f}, {5.75f, 7.0f}, {5.75f, 6.5f}},
        // The down side's region: the bottom edge.
        {{8.0f, 2.0f}, {9.0f, 3.5f}, {9.0f, 4.0f}},
        // A cell of no region counts as the down side.
        {{0.0f, 0.0f}, {1.0f, 1.5f}, {1.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        const ChunkMapObject object = tile(33, {}, c.position);
        EXPECT_EQ(reader->getInsetStandingPoint(object), c.inset) << c.position.x;
        EXPECT_EQ(reader->getStandingPoint(object), c.edge) << c.position.x;
    }
}

// Records are stored in the order of the calls, so the indices 0 to 4 below follow the five reads.
TEST_F(ChunkMapGameObjects, PowerupsTotemsAndWuzStandAtTheTopLeftCorner)
{
    reader->readDiamondLocation(tile(1));
    reader->readPowerup(tile(2));
    reader->readPowerup(tile(2, {{"theme", "w1_dusk"}}));
    reader->readTotem(tile(117, {{"range", "5"}}));
    reader->readWuz(tile(125));
    ASSERT_EQ(chunk->getObjectData().size(), 5u);
    const DiamondLocationData* diamond = record<DiamondLocationData>(0);
    ASSERT_NE(diamond, nullptr);
    // The diamond place differs from the others here: it sits at the tile's centre, they at its
    // corner (4, 6).
    EXPECT_EQ(diamond->getPosition(), Vector2(5.0f, 7.0f));
    EXPECT_EQ(diamond->getDelay(), 0.0f);
    const TrinkData* powerup = record<TrinkData>(1);
    ASSERT_NE(powerup, nullptr);
    EXPECT_EQ(powerup->getPosition(), Vector2(4.0f, 6.0f));
    // The theme used when the tile names none.
    EXPECT_EQ(powerup->getTheme(), "cheat");
    ASSERT_NE(record<TrinkData>(2), nullptr);
    EXPECT_EQ(record<TrinkData>(2)->getTheme(), "w1_dusk");
    const TotemData* totem = record<TotemData>(3);
    ASSERT_NE(totem, nullptr);
    EXPECT_EQ(totem->getPosition(), Vector2(4.0f, 6.0f));
    const WuzData* wuz = record<WuzData>(4);
    ASSERT_NE(wuz, nullptr);
    EXPECT_EQ(wuz->getPosition(), Vector2(4.0f, 6.0f));

    // The totem's music zone: every channel, its own range whatever the map says.
    ASSERT_EQ(chunk->getMusicZones().size(), 1u);
    const MusicZone& zone = chunk->getMusicZones()[0];
    EXPECT_EQ(zone.position, Vector2(5.0f, 7.0f));
    EXPECT_EQ(zone.range, 150.0f);
    EXPECT_EQ(zone.channelLevels, std::vector<float>(7, 1.0f));
    EXPECT_EQ(zone.cue, "");
    EXPECT_TRUE(zone.collectMusic.empty());
}

} // namespace
