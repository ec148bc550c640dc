/*
 * Feeds small maps written as XML text through ChunkMapReader and checks what comes out: tilesets,
 * objects in cell units, header sizes, edge rows and script parameters. readFirstObject performs
 * the reading steps by hand and returns one object, while readWholeMap lets readMap walk the
 * document and fill a LevelChunk whose lists are then compared. Both leave the parsed map in the
 * fixture, so a test can still ask for its failure state or move its cursor. Tile size comes
 * first, then tilesets, then objects, because positions are divided by the map's tile size and
 * unsized tile objects take their size from a tileset.
 */
#include "ChunkMapFixture.h"

#include "Levels/ActivationRegion.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationObjects.h"
#include "Levels/LevelChunk.h"
#include "Levels/TriggerRegion.h"

#include "Foundation/XMLFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelsTest;

namespace {

// The second firstgid is the border the object tests rely on: gid 36 still belongs to "objects"
// with 32-pixel tiles, gid 37 is the first of "cast" with 64-pixel tiles. Neither tileset gives a
// tilecount, so gids past the image, such as 40, still resolve.
constexpr char kTwoTilesets[] =
    " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\">\n"
    "  <image source=\"objects.png\" width=\"256\" height=\"128\"/>\n </tileset>\n"
    " <tileset firstgid=\"37\" name=\"cast\" tilewidth=\"64\" tileheight=\"64\">\n"
    "  <image source=\"cast.png\" width=\"128\" height=\"64\"/>\n </tileset>\n";

// GoogleTest builds a new fixture object for each TEST_F, so a reader starts without tilesets in
// each test. Within one test the reader is shared by repeated calls, while map and chunk are
// replaced.
class ChunkMapWalk : public ChunkMapFixture
{
protected:
    // Reads the tile size and tilesets of a map holding them and one object layer with objectText,
    // then the layer's first object.
    ChunkMapObject readFirstObject(const std::string& objectText, const std::string& tilesets = kTwoTilesets)
    {
        // Assigning a new document destroys the previous one, so node pointers taken from an
        // earlier map must not be used after this call.
        map = openMap(
            mapText(8, 8, tilesets + " <objectgroup name=\"g\">\n  " + objectText + "\n </objectgroup>\n"));
        // The layers are collected while the cursor is still on the map element; the tileset loop
        // below moves it away. The nodes stay owned by the document in map.
        const std::vector<TiXmlNode*> groups = map->getChildElements("objectgroup");
        reader.readTileSize(*map);
        // The range expression is evaluated once, before gotoNode moves the cursor, so the list of
        // tilesets does not change while the loop runs.
        for (TiXmlNode* node : map->getChildElements("tileset")) {
            map->gotoNode(node);
            reader.readTileset(*map);
        }
        // at() throws when the text holds no object layer, which fails the test instead of reading
        // past the end of the vector.
        map->gotoNode(groups.at(0));
        map->gotoChild("object");
        // The second argument is an offset of zero, so the expected positions in the tests are the
        // map's own cells.
        return reader.readObject(*map, Vector2i(0, 0));
    }

    // Reads the whole map into a chunk of its size.
    void readWholeMap(const std::string& text)
    {
        map = openMap(text);
        reader.readTileSize(*map);
        // The chunk takes its size from the map header, so the header has to be read before the
        // chunk exists. A header that is out of bounds gives a chunk of 0 x 0.
        chunk = std::make_unique<LevelChunk>(nullptr, reader.readMapSize(*map), "c");
        // The reader gets a plain pointer and the fixture keeps ownership. This must come before
        // readMap, which puts the objects it reads into that chunk.
        reader.setChunk(chunk.get());
        reader.readMap(*map, Vector2i(0, 0));
    }

    // Members are destroyed in reverse order: the reader goes first, then the chunk it points to,
    // then the document.
    std::unique_ptr<XMLFile> map;
    std::unique_ptr<LevelChunk> chunk;
    ChunkMapReader reader;
};

TEST_F(ChunkMapWalk, TilesetsAreReadInOrderBeforeEveryObjectLayer)
{
    // The second tileset follows the object layer whose tile object needs its tile size.
    readWholeMap(
        mapText(8, 8,
                " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\">\n"
                "  <image source=\"o.png\" width=\"256\" height=\"128\"/>\n </tileset>\n"
                " <objectgroup name=\"g\">\n  <object gid=\"65\" x=\"0\" y=\"128\"/>\n </objectgroup>\n"
                " <tileset firstgid=\"65\" name=\"cast\" tilewidth=\"64\" tileheight=\"64\">\n"
                "  <image source=\"c.png\" width=\"128\" height=\"64\"/>\n </tileset>\n"));
    const std::vector<ChunkMapTileset>& tilesets = reader.getTilesets();
    ASSERT_EQ(tilesets.size(), 2u);
    EXPECT_EQ(tilesets[0].name, "objects");
    EXPECT_EQ(tilesets[0].tileSize, Vector2i(32, 32));
    EXPECT_EQ(tilesets[0].imageSize, Vector2i(256, 128));
    // The image is 256 pixels wide and a tile 32, so a row holds 256 / 32 = 8 tiles.
    EXPECT_EQ(tilesets[0].getTilesPerRow(), 8);
    EXPECT_EQ(tilesets[1].name, "cast");
    EXPECT_EQ(tilesets[1].firstgid, 65);

    struct Case
    {
        int32_t gid;
        const char* tileset;
        int32_t tileNumber;
    };
    // A gid goes to the last tileset whose firstgid does not exceed it, and its tile number is gid
    // - firstgid + 1: 64 - 1 + 1 = 64, 65 - 65 + 1 = 1 and 1000 - 65 + 1 = 936. Gids below the
    // first firstgid, here 0 and -5, still get the first tileset and not null, so a caller can see
    // numbers below 1.
    const Case cases[] = {{64, "objects", 64}, {65, "cast", 1},     {1, "objects", 1},
                          {0, "objects", 0},   {-5, "objects", -5}, {1000, "cast", 936}};
    for (const Case& c : cases) {
        const ChunkMapTileset* tileset = reader.findTileset(c.gid);
        // The assertion has to be fatal, since the next line dereferences the pointer.
        ASSERT_NE(tileset, nullptr);
        EXPECT_EQ(tileset->name, c.tileset) << c.gid;
        EXPECT_EQ(c.gid - tileset->firstgid + 1, c.tileNumber) << c.gid;
    }

    // A tile object without its own size takes the later tileset's 64-pixel tiles.
    map->gotoRoot();
    map->gotoChild("map");
    map->gotoChild("objectgroup");
    map->gotoChild("object");
    const ChunkMapObject tile = reader.readObject(*map, Vector2i(0, 0));
    // 64 pixels divided by the map's 32-pixel cells are 2 cells. The y of a tile object is its
    // bottom edge, so the top lies at 128 / 32 - 2 = 2.
    EXPECT_EQ(tile.size, Vector2(2.0f, 2.0f));
    EXPECT_EQ(tile.position.y, 2.0f);
}

TEST_F(ChunkMapWalk, ObjectsAreReadInCells)
{
    struct Case
    {
        const char* what;
        const char* object;
        Vector2 position;
        Vector2 size;
        int32_t gid;
    };
    // Pixels are cut to whole numbers before the division: 12.75 becomes 12, and 12 / 32 = 0.375.
    // A size counts only when both width and height are there, so a width alone gives 0 x 0. A
    // plain object's y is its top edge, a tile object's y its bottom edge, which is why the same y
    // of 128 gives 2 for a 64-pixel tile and 3 for a height of 32. The two large gids are
    // 0x80000000 + 37 and 0xF0000000 + 36. Text that is no number reads as 0 without failing the
    // map.
    const Case cases[] = {
        {"x of 12.75 pixels", "<object x=\"12.75\" y=\"0\"/>", {0.375f, 0.0f}, {0.0f, 0.0f}, 0},
        {"a rectangle",
         "<object x=\"64\" y=\"96\" width=\"40\" height=\"16\"/>",
         {2.0f, 3.0f},
         {1.25f, 0.5f},
         0},
        {"only a width", "<object x=\"64\" y=\"96\" width=\"40\"/>", {2.0f, 3.0f}, {0.0f, 0.0f}, 0},
        {"a tile object without size",
         "<object gid=\"37\" x=\"0\" y=\"128\"/>",
         {0.0f, 2.0f},
         {2.0f, 2.0f},
         37},
        {"a tile of the later tileset",
         "<object gid=\"40\" x=\"32\" y=\"128\"/>",
         {1.0f, 2.0f},
         {2.0f, 2.0f},
         40},
        {"a tile of the first tileset",
         "<object gid=\"36\" x=\"0\" y=\"128\"/>",
         {0.0f, 3.0f},
         {1.0f, 1.0f},
         36},
        {"a tile object with its own size stands on y too, as Tiled draws it",
         "<object gid=\"37\" x=\"0\" y=\"128\" width=\"64\" height=\"32\"/>",
         {0.0f, 3.0f},
         {2.0f, 1.0f},
         37},
        {"a tile object flipped horizontally",
         "<object gid=\"2147483685\" x=\"0\" y=\"128\" width=\"64\" height=\"64\"/>",
         {0.0f, 2.0f},
         {2.0f, 2.0f},
         37},
        {"a tile object with every flip bit and no size takes its tile's size",
         "<object gid=\"4026531876\" x=\"32\" y=\"64\"/>",
         {1.0f, 1.0f},
         {1.0f, 1.0f},
         36},
        {"numbers that are words", "<object x=\"left\" y=\"-16\"/>", {0.0f, -0.5f}, {0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChunkMapObject object = readFirstObject(c.object);
        EXPECT_EQ(object.position, c.position);
        EXPECT_EQ(object.size, c.size);
        EXPECT_EQ(object.gid, c.gid);
        // None of these inputs may mark the document as failed, because a failure would also stop
        // the objects after it from being read.
        EXPECT_FALSE(map->hasFailed());
    }
    const ChunkMapObject rectangle =
        readFirstObject("<object x=\"64\" y=\"96\" width=\"40\" height=\"16\"/>");
    // Position plus half the size: 2 + 1.25 / 2 = 2.625 and 3 + 0.5 / 2 = 3.25.
    EXPECT_EQ(rectangle.getCenter(), Vector2(2.625f, 3.25f));
}

TEST_F(ChunkMapWalk, FlipBitsOfAGidBecomeTheObjectsFlags)
{
    // The gid is unsigned here because the flip bits fill the top of the 32-bit range; 0x80000000
    // + 37 does not fit into int32_t. Bit 31 is the horizontal flip, bit 30 the vertical and bit
    // 29 the diagonal one. The last row also sets bit 28, which must leave the gid as well but has
    // no flag of its own.
    const struct
    {
        uint32_t gid;
        bool horizontal;
        bool vertical;
        bool diagonal;
    } cases[] = {
        {37, false, false, false},
        {0x80000000u + 37, true, false, false},
        {0x40000000u + 37, false, true, false},
        {0x20000000u + 37, false, false, true},
        {0xA0000000u + 37, true, false, true},
        {0xF0000000u + 37, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gid);
        const ChunkMapObject object =
            readFirstObject("<object id=\"12\" gid=\"" + std::to_string(c.gid) + "\" x=\"0\" y=\"64\"/>");
        EXPECT_EQ(object.id, 12);
        EXPECT_EQ(object.gid, 37);
        EXPECT_EQ(object.flippedHorizontally, c.horizontal);
        EXPECT_EQ(object.flippedVertically, c.vertical);
        EXPECT_EQ(object.flippedDiagonally, c.diagonal);
        // The tileset is looked up with the cleaned gid 37, whose tile is 2 cells high, so y is 64
        // / 32 - 2 = 0 in each case. A lookup with the flip bits still set would not find the same
        // tile.
        EXPECT_EQ(object.position, Vector2(0.0f, 0.0f));
    }
}

TEST_F(ChunkMapWalk, ATileObjectWhoseGidNamesNoTileIsLeftOutAndLoggedWithItsId)
{
    // "objects" holds tiles 1 to 16; gid 20 lies past them and before "cast", and a gid of flip bits
    // alone names no tile at all.
    readWholeMap(mapText(8, 8,
                         " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\" "
                         "tilecount=\"16\" columns=\"8\">\n"
                         "  <image source=\"o.png\" width=\"256\" height=\"64\"/>\n </tileset>\n"
                         " <tileset firstgid=\"33\" name=\"cast\" tilewidth=\"64\" tileheight=\"64\" "
                         "tilecount=\"32\" columns=\"4\">\n"
                         "  <image source=\"c.png\" width=\"256\" height=\"512\"/>\n </tileset>\n"
                         " <objectgroup name=\"g\">\n"
                         "  <object id=\"4\" gid=\"9\" x=\"0\" y=\"64\"/>\n"
                         "  <object id=\"5\" gid=\"20\" x=\"0\" y=\"64\"/>\n"
                         "  <object id=\"6\" gid=\"2147483648\" x=\"0\" y=\"64\"/>\n"
                         "  <object id=\"7\" gid=\"" +
                             std::to_string(0x40000000u + 9) +
                             "\" x=\"0\" y=\"64\"/>\n"
                             " </objectgroup>\n"));
    // Objects 4 and 7 both show gid 9 once the flip bit is removed and both become camera records.
    // The vertical flip of object 7 is therefore logged but does not drop the object, unlike the
    // gids of objects 5 and 6.
    EXPECT_EQ(chunk->getCameraData().size(), 2u);
    EXPECT_TRUE(chunk->getActivationRegions().empty());
    const std::string log = newLogText();
    EXPECT_NE(log.find("object 5 shows gid 20, which names no tile"), std::string::npos) << log;
    // 2147483648 is 0x80000000, the horizontal flip bit alone, so the logged gid is what remains
    // after the bits are removed: 0.
    EXPECT_NE(log.find("object 6 shows gid 0, which names no tile"), std::string::npos) << log;
    EXPECT_NE(log.find("object 7 is flipped vertically or diagonally"), std::string::npos) << log;
    EXPECT_EQ(log.find("object 4 "), std::string::npos) << log;
}

TEST_F(ChunkMapWalk, ExternalTilesetsImageCollectionsAndTextPropertiesAreRead)
{
    writeRootFile("sets/objects.tsx",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"objects\" tilewidth=\"32\" "
                  "tileheight=\"32\" tilecount=\"64\" columns=\"8\">\n"
                  " <image source=\"../objects.png\" width=\"256\" height=\"256\"/>\n</tileset>\n");
    // This file only points on to another tileset file. Such a chain is not followed, even though
    // the file it names exists.
    writeRootFile("sets/nested.tsx", "<tileset source=\"objects.tsx\"/>\n");
    readWholeMap(
        mapText(8, 8,
                " <tileset firstgid=\"1\" source=\"sets/objects.tsx\"/>\n"
                " <tileset firstgid=\"65\" name=\"cast\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"2\" "
                "columns=\"0\">\n  <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n"
                "  <tile id=\"0\">\n   <image width=\"64\" height=\"64\" source=\"fin.png\"/>\n  </tile>\n"
                "  <tile id=\"16\">\n   <image width=\"64\" height=\"64\" source=\"totem.png\"/>\n  </tile>\n"
                " </tileset>\n"
                " <tileset firstgid=\"200\" source=\"../../outside.tsx\"/>\n"
                " <tileset firstgid=\"300\" source=\"/etc/objects.tsx\"/>\n"
                " <tileset firstgid=\"400\" source=\"sets/nested.tsx\"/>\n"
                " <tileset firstgid=\"500\" source=\"sets/missing.tsx\"/>\n"
                " <objectgroup name=\"g\">\n"
                "  <object id=\"1\" gid=\"9\" x=\"0\" y=\"64\">\n   <properties>\n"
                "    <property name=\"zoom\">2.5\nand a second line</property>\n"
                "    <property name=\"offset\" value=\"3\"/>\n   </properties>\n  </object>\n"
                "  <object id=\"2\" gid=\"81\" x=\"0\" y=\"128\" width=\"64\" height=\"64\"/>\n"
                "  <object id=\"3\" gid=\"66\" x=\"0\" y=\"128\" width=\"64\" height=\"64\"/>\n"
                "  <object id=\"4\" gid=\"209\" x=\"0\" y=\"128\"/>\n"
                " </objectgroup>\n"));
    ASSERT_FALSE(map->hasFailed());
    const std::vector<ChunkMapTileset>& tilesets = reader.getTilesets();
    // The four tilesets that cannot be loaded keep their entries, with an empty name. Their
    // firstgids still bound the ranges before them: gid 209 falls to the entry that starts at 200
    // and not to "cast", where it would be counted as tile 145.
    ASSERT_EQ(tilesets.size(), 6u);
    EXPECT_EQ(tilesets[0].name, "objects");
    EXPECT_EQ(tilesets[0].firstgid, 1);
    EXPECT_EQ(tilesets[0].tileSize, Vector2i(32, 32));
    EXPECT_EQ(tilesets[0].imageSize, Vector2i(256, 256));
    EXPECT_EQ(tilesets[0].tileCount, 64);
    EXPECT_EQ(tilesets[1].name, "cast");
    // In a collection of images the tile ids may have gaps, so the numbers present are listed as
    // id + 1: ids 0 and 16 give 1 and 17. Gid 81 is 81 - 65 + 1 = 17 and is found; gid 66 is 2 and
    // is not.
    EXPECT_EQ(tilesets[1].collectionTiles, (std::vector<int32_t>{1, 17}));
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(tilesets[i].name, "") << i;
    }
    ASSERT_EQ(chunk->getCameraData().size(), 1u);
    // This property is written as element text, not as a value attribute. The number is taken from
    // its start, so "2.5" followed by a second line still reads as 2.5.
    EXPECT_EQ(chunk->getCameraData()[0].zoom, 2.5f);
    EXPECT_EQ(chunk->getCameraData()[0].offset, 3.0f);
    // The totem (tile 17 of the collection) becomes its music zone and record; tile 2 is not there.
    EXPECT_EQ(chunk->getMusicZones().size(), 1u);
    EXPECT_EQ(chunk->getObjectData().size(), 1u);
    const std::string log = newLogText();
    EXPECT_NE(log.find("object 3 shows gid 66, which names no tile"), std::string::npos) << log;
    EXPECT_NE(log.find("leads out of the game's root"), std::string::npos) << log;
    EXPECT_NE(log.find("\"/etc/objects.tsx\" is not a relative path"), std::string::npos) << log;
    EXPECT_NE(log.find("sets/nested.tsx is missing or holds no tileset of its own"), std::string::npos)
        << log;
    EXPECT_NE(log.find("sets/missing.tsx is missing"), std::string::npos) << log;
}

TEST_F(ChunkMapWalk, PropertiesKeepTheirTextAndBlankOnesAreLeftOut)
{
    const ChunkMapObject object = readFirstObject("<object name=\"door\" type=\"trigger\" x=\"0\" y=\"0\">\n"
                                                  "   <properties>\n"
                                                  "    <property name=\"speed\" value=\"1\"/>\n"
                                                  "    <property name=\"speed\" value=\"2\"/>\n"
                                                  "    <property name=\"blank\" value=\"   \"/>\n"
                                                  "    <property name=\"empty\" value=\"\"/>\n"
                                                  "    <property name=\"padded\" value=\" 3 \"/>\n"
                                                  "    <property name=\"Case\" value=\"A\"/>\n"
                                                  "   </properties>\n  </object>");
    EXPECT_EQ(object.name, "door");
    EXPECT_EQ(object.type, "trigger");
    // Of two properties with the same name the later one stays, so speed is "2". Values of nothing
    // but spaces are dropped, while " 3 " keeps its spaces, and names keep their case.
    const std::map<std::string, std::string> expected{{"Case", "A"}, {"padded", " 3 "}, {"speed", "2"}};
    EXPECT_EQ(object.properties, expected);
    // Asking for a property that was left out gives an empty string, so a caller cannot tell a
    // blank property from a missing one.
    EXPECT_EQ(object.getProperty("blank"), "");
    EXPECT_FALSE(map->hasFailed());
}

TEST_F(ChunkMapWalk, AMissingXFailsEveryLaterRead)
{
    readWholeMap(
        mapText(8, 8,
                " <objectgroup name=\"g\">\n"
                "  <object name=\"first\" type=\"trigger\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                "  <object name=\"second\" type=\"trigger\" x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                " </objectgroup>\n"
                " <objectgroup name=\"h\">\n"
                "  <object name=\"third\" x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                " </objectgroup>\n"));
    // The failure stays with the document: the first object lacks x, and from then on the complete
    // objects "second" and "third" are not recorded either, although "third" is in another layer.
    EXPECT_TRUE(map->hasFailed());
    EXPECT_TRUE(chunk->getTriggerRegions().empty());
    EXPECT_TRUE(chunk->getActivationRegions().empty());
}

TEST_F(ChunkMapWalk, ObjectsAreHandedOnInDocumentOrder)
{
    readWholeMap(mapText(8, 8,
                         " <objectgroup name=\"g\">\n"
                         "  <object name=\"b\" x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                         "  <object x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                         "  <object name=\"a\" x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
                         " </objectgroup>\n"
                         " <objectgroup name=\"Trigger Areas\">\n"
                         "  <object name=\"c\" x=\"0\" y=\"0\"/>\n"
                         " </objectgroup>\n"));
    std::vector<std::string> names;
    for (const auto& region : chunk->getActivationRegions()) {
        names.push_back(region->getName());
    }
    // The object without a name gives no activation region. Order follows the document and not the
    // names, and an object without a size, such as "c", is still handed on.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(ChunkMapWalk, MapHeadersOutsideTheBoundsFailTheMap)
{
    struct Case
    {
        const char* attributes;
        Vector2i size;
    };
    // Two limits work together: at most 8192 cells along a side and at most 1048576 cells in
    // total. 4096 x 256 and 8192 x 128 are exactly 1048576 and pass; 4096 x 257 is 1052672 and
    // fails; 8193 x 1 has few cells but too long a side. Zero, negative, missing and overflowing
    // numbers fail as well, and so does a bad tile size when the map size is fine.
    const Case cases[] = {
        {"width=\"10\" height=\"10\" tilewidth=\"32\" tileheight=\"32\"", {10, 10}},
        {"width=\"4096\" height=\"256\" tilewidth=\"32\" tileheight=\"16\"", {4096, 256}},
        {"width=\"1\" height=\"1\" tilewidth=\"1\" tileheight=\"1\"", {1, 1}},
        {"width=\"8192\" height=\"128\" tilewidth=\"32\" tileheight=\"32\"", {8192, 128}},
        {"width=\"4096\" height=\"257\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"8193\" height=\"1\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"1\" height=\"8193\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"0\" height=\"5\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"5\" height=\"-1\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"99999999999\" height=\"5\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
        {"width=\"5\" height=\"5\" tilewidth=\"0\" tileheight=\"32\"", {0, 0}},
        {"width=\"5\" height=\"5\" tilewidth=\"32\" tileheight=\"-32\"", {0, 0}},
        {"width=\"5\" height=\"5\" tilewidth=\"32\"", {0, 0}},
        {"height=\"5\" tilewidth=\"32\" tileheight=\"32\"", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        map = openMap(std::string("<map ") + c.attributes + "/>");
        // A reader of its own for each header, so that no tile size from an earlier case can be in
        // use.
        ChunkMapReader header;
        header.readTileSize(*map);
        // Puts the cursor back on the map element, whose attributes readMapSize reads.
        map->gotoRoot();
        map->gotoChild("map");
        EXPECT_EQ(header.readMapSize(*map), c.size);
        // A size of 0 x 0 and a failed document have to go together, so a caller may test either
        // one.
        EXPECT_EQ(map->hasFailed(), c.size == Vector2i(0, 0));
    }
    EXPECT_NE(newLogText().find("has the size 4096 x 257"), std::string::npos);
    EXPECT_NE(newLogText().find("has the tile size 0 x 32"), std::string::npos);
}

TEST_F(ChunkMapWalk, ATileSizeOfZeroFailsTheMapBeforeItsObjects)
{
    const std::string text =
        "<map width=\"4\" height=\"4\" tilewidth=\"0\" tileheight=\"32\">\n"
        " <objectgroup name=\"g\">\n"
        "  <object name=\"door\" type=\"trigger\" x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
        " </objectgroup>\n</map>\n";
    writeMap("chunks/flat", text);
    // This goes through the whole entry point with a map on disk, to show that the bad header ends
    // the load before the companion compiler is called.
    const std::unique_ptr<LevelChunk> loaded = reader.readChunk(nullptr, "chunks/flat");
    EXPECT_EQ(loaded->getSize(), Vector2i(0, 0));
    EXPECT_TRUE(loaded->getTriggerRegions().empty());
    EXPECT_TRUE(compiler.calls.empty());
}

TEST_F(ChunkMapWalk, ATileObjectInAMapWithoutTilesetsIsDroppedWithALogLine)
{
    const ChunkMapObject object = readFirstObject("<object gid=\"5\" x=\"0\" y=\"64\"/>", "");
    EXPECT_EQ(reader.findTileset(5), nullptr);
    EXPECT_EQ(object.size, Vector2(0.0f, 0.0f));
    // With no tileset there is no tile height to subtract, so y stays at 64 / 32 = 2.
    EXPECT_EQ(object.position.y, 2.0f);
    EXPECT_NE(newLogText().find("declares no tileset for the tile object of gid 5"), std::string::npos);
}

TEST_F(ChunkMapWalk, TileObjectsAndDecorationHoldersReachTheirHandlersInDocumentOrder)
{
    // A diamond place, a fin (tile 2 of cast, no handler), a camera point and a holder.
    readWholeMap(
        mapText(8, 8,
                std::string(kTwoTilesets) +
                    " <objectgroup name=\"g\">\n"
                    "  <object gid=\"1\" x=\"0\" y=\"32\"/>\n  <object gid=\"38\" x=\"0\" y=\"64\"/>\n"
                    "  <object gid=\"9\" x=\"64\" y=\"64\"/>\n"
                    "  <object name=\"Holder for decoration\" type=\"trigger\" x=\"0\" y=\"0\" width=\"32\" "
                    "height=\"32\"/>\n"
                    " </objectgroup>\n"));
    ASSERT_EQ(chunk->getObjectData().size(), 1u);
    // Records hold the middle of the object: the tile at y 32 has its top left corner at (0, 0)
    // and is 1 cell wide and high, which gives (0.5, 0.5). The camera point at (64, 64) covers the
    // cell (2, 1) and gives (2.5, 1.5).
    EXPECT_EQ(chunk->getObjectData()[0]->getPosition(), Vector2(0.5f, 0.5f));
    ASSERT_EQ(chunk->getCameraData().size(), 1u);
    EXPECT_EQ(chunk->getCameraData()[0].position, Vector2(2.5f, 1.5f));
    EXPECT_EQ(chunk->getDecorations().getCount(), 1u);
    // The holder has the type "trigger", yet its name decides: it becomes a decoration and no
    // trigger region.
    EXPECT_TRUE(chunk->getTriggerRegions().empty());
}

TEST_F(ChunkMapWalk, EdgeMarkersSetTheEdgeRowsOrLeaveThemToTheEstimate)
{
    struct Case
    {
        const char* what;
        const char* groups;
        int32_t left;
        int32_t right;
    };
    // Without both markers the estimate gives left 6 (kind-1 cells in rows 0, 6 and 7 of column 0)
    // and right 5 (half the height of 10, the last column has none).
    const Case cases[] = {
        {"both markers",
         "<objectgroup name=\"Trigger Areas\"><object name=\"left\" x=\"0\" y=\"188\"/>"
         "<object name=\"right\" x=\"0\" y=\"-16\"/></objectgroup>",
         5, 0},
        {"only one marker",
         "<objectgroup name=\"Trigger Areas\"><object name=\"left\" x=\"0\" y=\"64\"/></objectgroup>", 6, 5},
        {"two left markers",
         "<objectgroup name=\"Trigger Areas\"><object name=\"left\" x=\"0\" y=\"64\"/>"
         "<object name=\"right\" x=\"0\" y=\"96\"/><object name=\"left\" x=\"0\" y=\"256\"/>"
         "</objectgroup>",
         8, 3},
        {"markers in another layer",
         "<objectgroup name=\"trigger areas\"><object name=\"left\" x=\"0\" y=\"64\"/>"
         "<object name=\"right\" x=\"0\" y=\"96\"/></objectgroup>",
         6, 5},
        {"markers spread over two layers",
         "<objectgroup name=\"Trigger Areas\"><object name=\"left\" x=\"0\" y=\"64\"/></objectgroup>"
         "<objectgroup name=\"x\"/><objectgroup name=\"Trigger Areas\"><object name=\"right\" x=\"0\" "
         "y=\"96\"/>"
         "</objectgroup>",
         2, 3},
        {"no markers", "", 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map = openMap(mapText(4, 10, c.groups));
        reader.readTileSize(*map);
        LevelChunk target(nullptr, Vector2i(4, 10), "c");
        for (int32_t row : {0, 6, 7}) {
            target.setCellKind(0, row, 1);
        }
        // This cell of the last column is in row 0, which the estimate skips, and the next one is
        // in an inner column, which it does not look at. The right edge therefore falls back to 10
        // / 2 = 5.
        target.setCellKind(3, 0, 1);
        target.setCellKind(2, 4, 1);
        // The target lives for one round of the loop, so the reader must be given the new one
        // before it reads the markers.
        reader.setChunk(&target);
        reader.readEdgeMarkers(*map);
        int32_t left = 0;
        int32_t right = 0;
        target.getEdgeRows(left, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST_F(ChunkMapWalk, TheEdgeRowEstimateLooksFromRowOneDown)
{
    struct Case
    {
        Vector2i size;
        std::vector<Vector2i> edgeCells;
        int32_t left;
        int32_t right;
    };
    // Each side takes the first kind-1 cell of its own column from row 1 down, or half the height
    // if there is none, rounded down: 7 / 2 = 3. Row 1 and the last row both count. With one
    // column the same cell serves both sides, with no columns only the fallback is left, and a
    // height of 0 gives row 0.
    const Case cases[] = {
        {{4, 10}, {{0, 0}, {0, 6}, {0, 7}}, 6, 5},
        {{4, 7}, {{1, 2}, {2, 5}}, 3, 3},
        {{4, 7}, {{3, 1}, {0, 6}}, 6, 1},
        {{1, 5}, {{0, 4}}, 4, 4},
        {{0, 6}, {}, 3, 3},
        {{5, 0}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        LevelChunk target(nullptr, c.size, "c");
        for (const Vector2i& cell : c.edgeCells) {
            target.setCellKind(cell.x, cell.y, 1);
        }
        reader.setChunk(&target);
        reader.estimateEdgeRows();
        int32_t left = 0;
        int32_t right = 0;
        target.getEdgeRows(left, right);
        EXPECT_EQ(left, c.left) << c.size.x << " x " << c.size.y;
        EXPECT_EQ(right, c.right) << c.size.x << " x " << c.size.y;
    }
}

TEST_F(ChunkMapWalk, ScriptParametersAreNumbersByLowerCaseName)
{
    const std::map<std::string, float> parameters = reader.readScriptParameters(
        {{"script", "shake"}, {"Speed", "2.5"}, {"range", "far"}, {"DELAY", "1"}, {"delay", "3x"}});
    // The "script" entry names the script and is no parameter. "DELAY" and "delay" meet under one
    // lower-case name, where the later one wins; "3x" gives the number at its start, 3, and "far"
    // gives 0.
    const std::map<std::string, float> expected{{"delay", 3.0f}, {"range", 0.0f}, {"speed", 2.5f}};
    EXPECT_EQ(parameters, expected);
}

} // namespace
