/*
 * Feeds map text built in memory to readChunkMapTiles and checks the cell kinds and sides it fills
 * in, or the reason it gives for refusing. A tile's number is its gid less the tileset's firstgid
 * plus 1: numbers 1 and 3 to 6 in the "split" layer become kinds, and 7 and 8 in "regions" become
 * the down and up side. Tests of accepted maps compare whole grids row by row, while tests of
 * refused maps look for a fragment of the error text, so rewording a message can break them. An
 * external tileset is reached through a callback backed by a map of strings.
 */
#include "CompanionFile.h"

#include "levelchunkcompiler/ChunkMapTiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace ChunkCompilerTest;
using LevelChunkCompiler::ChunkMapTiles;
using LevelChunkCompiler::readChunkMapTiles;
using LevelChunkCompiler::Side;

TEST(ChunkMapTiles, ReadsTheCellKindsAndSidesByTheTilesetsFirstgid)
{
    // The expected grids are the same for each firstgid, so the reader has to take the number from
    // the map's tileset. A reader with 601 built in would pass only the first round.
    for (int32_t firstgid : {601, 65, 2}) {
        SCOPED_TRACE(firstgid);
        const std::string text = mapText(4, 3, firstgid, csv({"13..", "4561", "...."}, firstgid),
                                         csv({"77.8", "....", "8877"}, firstgid));
        ChunkMapTiles tiles;
        std::string error;
        ASSERT_TRUE(readChunkMapTiles(text, tiles, error)) << error;
        EXPECT_EQ(tiles.width, 4);
        EXPECT_EQ(tiles.height, 3);
        // Cells lie row after row, so column x of row y is at y * 4 + x: the last '1' of "4561" is
        // at 1 * 4 + 3 = 7.
        EXPECT_EQ(tiles.kinds, (std::vector<uint8_t>{1, 3, 0, 0, 4, 5, 6, 1, 0, 0, 0, 0}));
        const Side n = Side::None, d = Side::Down, u = Side::Up;
        EXPECT_EQ(tiles.sides, (std::vector<Side>{d, d, n, u, n, n, n, n, u, u, d, d}));
    }
}

TEST(ChunkMapTiles, AMissingLayerIsAllEmptyAndOtherLayersArePassedOver)
{
    // Reading this layer would fail: its size is not the map's, and "AAAA" decodes to three bytes,
    // less than one 32-bit gid. The map is accepted only if layers of other names are skipped
    // before their size and data are checked.
    const std::string other =
        " <layer id=\"9\" name=\"deco\" width=\"9\" height=\"9\">\n"
        "  <data encoding=\"base64\">AAAA</data>\n </layer>\n"
        " <objectgroup id=\"8\" name=\"Trigger Areas\">\n"
        "  <object id=\"1\" name=\"left\" x=\"0\" y=\"32\" width=\"32\" height=\"32\"/>\n"
        " </objectgroup>\n";
    ChunkMapTiles tiles;
    std::string error;
    // Without the tileset too: no layer holds a tile.
    ASSERT_TRUE(readChunkMapTiles(mapText(3, 2, 0, "", "", other), tiles, error)) << error;
    EXPECT_EQ(tiles.kinds, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(tiles.sides, std::vector<Side>(6, Side::None));

    // The same tiles object is filled a second time, so a reader that appended to it would leave
    // 12 entries where 6 are expected.
    ASSERT_TRUE(readChunkMapTiles(mapText(3, 2, 601, "", csv({"7.8", "888"}, 601), other), tiles, error));
    EXPECT_EQ(tiles.kinds, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(tiles.sides[0], Side::Down);
}

TEST(ChunkMapTiles, AFlippedOrRotatedTileIsItsTile)
{
    // Tiled keeps a tile's flips in the top bits of its gid; a split or region tile looks the same flipped.
    const std::string split = "601," + std::to_string(0x80000000u + 603) + ",\n" +
                              std::to_string(0x40000000u + 0x20000000u + 604) + ",0";
    // All four top bits have to be cleared before the firstgid is taken off, 0x10000000 as well as
    // the three above it. 0x10000000 + 607 leaves 607, and 607 - 601 + 1 = 7 is the down side;
    // 0xE0000000 + 608 leaves 608, which is tile 8, the up side.
    const std::string regions =
        std::to_string(0x10000000u + 607) + ",607,\n" + std::to_string(0xE0000000u + 608) + ",0";
    ChunkMapTiles tiles;
    std::string error;
    ASSERT_TRUE(readChunkMapTiles(mapText(2, 2, 601, split, regions), tiles, error)) << error;
    EXPECT_EQ(tiles.kinds, (std::vector<uint8_t>{1, 3, 4, 0}));
    const Side n = Side::None, d = Side::Down, u = Side::Up;
    EXPECT_EQ(tiles.sides, (std::vector<Side>{d, d, u, n}));
}

TEST(ChunkMapTiles, FollowsAnExternalTilesetInsideTheRootOnly)
{
    // Keys are paths from the root with no ".." in them. The lookup is exact, so the reader must
    // resolve "../sets/splitkinds.tsx" against the map's folder, content/levels/chunks, to
    // content/levels/sets/splitkinds.tsx before it asks for the file.
    const std::map<std::string, std::string> files = {
        {"content/levels/sets/splitkinds.tsx",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" name=\"splitkinds\" "
         "tilewidth=\"32\" tileheight=\"32\" tilecount=\"8\" columns=\"8\">\n"
         " <image source=\"../../textures/splitkinds.png\" width=\"256\" height=\"32\"/>\n</tileset>\n"},
        {"content/levels/sets/other.tsx", "<tileset name=\"objects\" tilewidth=\"32\" tileheight=\"32\"/>"},
        {"content/levels/sets/nested.tsx", "<tileset source=\"splitkinds.tsx\"/>"},
        {"content/levels/sets/broken.tsx", "<tileset name=\"splitkinds\""},
    };
    LevelChunkCompiler::MapLocation location;
    location.relativePath = "content/levels/chunks/m.tmx";
    location.readFile = [&files](const std::string& path, std::string& text) {
        const auto found = files.find(path);
        if (found == files.end()) {
            return false;
        }
        text = found->second;
        return true;
    };
    // Swaps the embedded tileset for a reference. The firstgid stays in the map, since the
    // external file has none. The 11 is the length of the closing tag with its line end, so the
    // whole element goes.
    auto withSource = [](const std::string& source) {
        std::string text = mapText(2, 2, 601, csv({"1.", ".3"}, 601), csv({"7.", "88"}, 601));
        const std::string embedded = text.substr(text.find(" <tileset firstgid=\"601\""));
        text.replace(text.find(" <tileset firstgid=\"601\""), embedded.find("</tileset>\n") + 11,
                     " <tileset firstgid=\"601\" source=\"" + source + "\"/>\n");
        return text;
    };
    ChunkMapTiles tiles;
    std::string error;
    ASSERT_TRUE(readChunkMapTiles(withSource("../sets/splitkinds.tsx"), tiles, error, &location)) << error;
    EXPECT_EQ(tiles.kinds, (std::vector<uint8_t>{1, 0, 0, 3}));
    EXPECT_EQ(tiles.sides, (std::vector<Side>{Side::Down, Side::None, Side::Up, Side::Up}));

    // The map lies three folders below the root, so three ".." would reach the root and the fourth
    // leaves it. The first case names a file that exists and fails only because no location is
    // passed. A tileset file that itself names another is refused, not followed further.
    const struct
    {
        const char* label;
        std::string source;
        bool located;
        const char* reason;
    } cases[] = {
        {"no place for the map", "../sets/splitkinds.tsx", false, "cannot be followed"},
        {"out of the root", "../../../../splitkinds.tsx", true, "out of the game's root"},
        {"absolute", "/etc/splitkinds.tsx", true, "not a relative path"},
        {"missing", "../sets/none.tsx", true, "content/levels/sets/none.tsx cannot be read"},
        {"another name", "../sets/other.tsx", true, "no tileset \"splitkinds\""},
        {"a tileset naming another", "../sets/nested.tsx", true, "no tileset of its own"},
        {"not XML", "../sets/broken.tsx", true, "no tileset of its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(readChunkMapTiles(withSource(c.source), tiles, error, c.located ? &location : nullptr));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ChunkMapTiles, TakesMapsUpToItsSizeLimits)
{
    // 8192 x 128 and 1024 x 1024 are both 1048576 cells, the most a map may have, and 8192 is
    // tried as width and as height. With no layers given, the kinds still get an entry for each
    // cell.
    for (const auto& [width, height] : {std::pair{8192, 128}, std::pair{1, 8192}, std::pair{1024, 1024}}) {
        ChunkMapTiles tiles;
        std::string error;
        EXPECT_TRUE(readChunkMapTiles(mapText(width, height, 601, "", ""), tiles, error)) << error;
        EXPECT_EQ(tiles.kinds.size(), size_t(width) * size_t(height));
    }
}

TEST(ChunkMapTiles, RefusesWhatIsNotAMapOfTheConvention)
{
    const std::string good = csv({"1.", ".3"}, 601);
    const std::string regions = csv({"7.", "88"}, 601);
    auto withSplitData = [](const std::string& data) { return mapText(2, 2, 601, data, ""); };
    // Changes the first match only. If the pattern is no longer in the text, find returns npos and
    // replace throws, so a stale pattern cannot pass as an unchanged map.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = mapText(2, 2, 601, good, regions);
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string splitLayer = " <layer id=\"1\" name=\"split\" width=\"2\" height=\"2\">\n"
                                   "  <data encoding=\"csv\">\n" +
                                   good + "\n</data>\n </layer>\n";
    // Several cases sit just past a limit. 9000 x 1 has few cells, so its width alone refuses it,
    // while 8192 x 129 has an allowed width but 1056768 cells. 4294967296 is 2^32, one more than a
    // 32-bit gid can hold. With firstgid 601, gid 12 lies below the tileset and belongs to another
    // one, but 609 counts as tile 9 of a tileset of eight.
    const struct
    {
        const char* label;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "XML"},
        {"not XML", "width=2", "XML"},
        {"unclosed", "<map width=\"2\" height=\"2\">", "XML"},
        {"nested too deep",
         [] {
             // These elements are never closed, so the text is not well-formed XML either. The
             // expected reason is the nesting, which therefore has to be reported ahead of the XML
             // error that the "unclosed" case gets.
             std::string nest = "<map width=\"2\" height=\"2\">";
             for (int i = 0; i < 100; ++i) {
                 nest += "<a>";
             }
             return nest;
         }(),
         "nests"},
        {"another root", "<mop width=\"2\" height=\"2\"/>", "root"},
        {"no width", "<map height=\"2\"/>", "width"},
        {"width 0", "<map width=\"0\" height=\"2\"/>", "width"},
        {"negative height", "<map width=\"2\" height=\"-2\"/>", "width"},
        {"width with a fraction", "<map width=\"2.5\" height=\"2\"/>", "width"},
        {"too wide", "<map width=\"9000\" height=\"1\"/>", "width"},
        {"too many cells", "<map width=\"8192\" height=\"129\"/>", "cells"},
        {"infinite", replaced("infinite=\"0\"", "infinite=\"1\""), "infinite"},
        {"gid above 32 bits", withSplitData("601,0,\n0,4294967296"), "32 bits"},
        {"tile of another tileset", withSplitData("601,0,\n0,12"), "another tileset"},
        {"unused tile 2", withSplitData("602,0,\n0,0"), "tile 2"},
        {"side tile in split", withSplitData("607,0,\n0,0"), "tile 7"},
        {"kind tile in regions", mapText(2, 2, 601, "", csv({"71", ".."}, 601)), "tile 1"},
        {"tile past the tileset", withSplitData("609,0,\n0,0"), "tile 9"},
        {"tiles without the tileset", mapText(2, 2, 0, good, ""), "no tileset"},
        {"too few tiles", withSplitData("601,0,\n0"), "fewer"},
        {"too many tiles", withSplitData("601,0,\n0,0,0"), "more"},
        {"empty field", withSplitData("601,,\n0,0"), "other than a tile number"},
        {"trailing comma", withSplitData("601,0,\n0,0,"), "other than a tile number"},
        {"a word", withSplitData("601,0,\nzero,0"), "other than a tile number"},
        {"negative gid", withSplitData("601,0,\n-1,0"), "other than a tile number"},
        {"no data",
         mapText(2, 2, 601, "", "", " <layer id=\"1\" name=\"split\" width=\"2\" height=\"2\"/>\n"),
         "no data"},
        {"CSV read as base64", replaced("encoding=\"csv\"", "encoding=\"base64\""), "fewer"},
        {"compressed CSV", replaced("encoding=\"csv\"", "encoding=\"csv\" compression=\"zlib\""),
         "CSV compressed"},
        {"unknown encoding", replaced("encoding=\"csv\"", "encoding=\"xml\""), "encoding \"xml\""},
        {"layer narrower than the map", replaced("name=\"split\" width=\"2\"", "name=\"split\" width=\"1\""),
         "size"},
        {"split twice", mapText(2, 2, 601, good, "", splitLayer), "twice"},
        {"tileset twice", replaced(" <layer", " <tileset firstgid=\"9\" name=\"splitkinds\"/>\n <layer"),
         "twice"},
        {"tileset without firstgid", replaced("firstgid=\"601\"", "first=\"601\""), "firstgid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh for each case, so a matching reason can only come from this call.
        ChunkMapTiles tiles;
        std::string error;
        EXPECT_FALSE(readChunkMapTiles(c.text, tiles, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
