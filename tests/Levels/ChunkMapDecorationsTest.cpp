/*
 * Checks how map tiles and holder objects become decorations: the settings derived from depth and
 * side, the properties that replace them, the side and model chosen from the tile number, and the
 * text files that name the models. Some tests fill a DecorationSettings directly through
 * readDecorationSettings; others add whole decorations to the chunk and look them up in the order
 * they were added. Model names come from sets loaded by name, and what can't be resolved is
 * checked through the log.
 */
#include "ChunkMapGameObjectsFixture.h"

#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSets.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/TextFileReader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelsTest;

namespace {

class ChunkMapDecorations : public ChunkMapGameObjectFixture
{
protected:
    // Fills the settings of a tile at index 2 without adding a decoration, so a test can compare
    // settings without a model or a set. The tile keeps the default corner (4, 6) and size 2 by 2.
    DecorationSettings read(std::map<std::string, std::string> properties, bool up = true)
    {
        DecorationSettings settings;
        reader->readDecorationSettings(settings, tile(501, std::move(properties)), 2, up);
        return settings;
    }
};

TEST_F(ChunkMapDecorations, TheDepthAndSideGiveTheSettingsTheMapLeavesOut)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> properties;
        bool up;
        float parallaxSpeed;
        Vector2 scale;
        int32_t swatch1Column;
        int32_t swatch1Row;
        int32_t swatch2Row;
    };
    // Above depth 1 the parallax speed is 1 - 1 / ((depth - 1) / 3 + 1): depth 4 gives 1 - 1 / 2 =
    // 0.5. At depth 0.5 the same formula would give -0.2, but the speed stays 0. The scale is 1 /
    // depth, so depth 4 gives 0.25 and depth 0.5 gives 2.
    const Case cases[] = {
        {"far up", {{"depth", "4"}}, true, 0.5f, {0.25f, 0.25f}, 2, 2, 6},
        {"exactly 1", {{"depth", "1"}}, true, 0.0f, {1.0f, 1.0f}, 1, 1, 6},
        {"1.6 is near",
         {{"depth", "1.6"}},
         true,
         1.0f - 1.0f / (0.6f / 3.0f + 1.0f),
         {1.0f / 1.6f, 1.0f / 1.6f},
         3,
         1,
         6},
        {"1.61 is far",
         {{"depth", "1.61"}},
         false,
         1.0f - 1.0f / (0.61f / 3.0f + 1.0f),
         {1.0f / 1.61f, 1.0f / 1.61f},
         2,
         5,
         12},
        {"near down", {{"depth", "0.5"}}, false, 0.0f, {2.0f, 2.0f}, 3, 7, 12},
        {"no depth", {}, true, 0.0f, {1.0f, 1.0f}, 3, 1, 6},
        {"a depth that is no number", {{"depth", "far"}}, true, 0.0f, {1.0f, 1.0f}, 3, 1, 6},
    };
    // Depth 1.6 still takes the near swatch, and exactly 1 has a column of its own. A missing
    // depth is therefore not the same as depth 1: speed and scale agree, but the first swatch's
    // column is 3 and not 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecorationSettings settings = read(c.properties, c.up);
        EXPECT_FLOAT_EQ(settings.parallaxSpeed, c.parallaxSpeed);
        EXPECT_FLOAT_EQ(settings.scale.x, c.scale.x);
        EXPECT_FLOAT_EQ(settings.scale.y, c.scale.y);
        EXPECT_EQ(settings.swatch1Column, c.swatch1Column);
        EXPECT_EQ(settings.swatch1Row, c.swatch1Row);
        EXPECT_EQ(settings.swatch2Column, 3);
        EXPECT_EQ(settings.swatch2Row, c.swatch2Row);
        EXPECT_EQ(settings.up, c.up);
        EXPECT_EQ(settings.position, Vector2(4.0f, 6.0f));
        EXPECT_EQ(settings.size, Vector2(2.0f, 2.0f));
        EXPECT_EQ(settings.tileIndex, 2);
    }
}

TEST_F(ChunkMapDecorations, PropertiesOverrideTheDerivedSettings)
{
    // Depth 4 alone would give speed 0.5, scale 0.25 and the first swatch 2,2, so the values
    // expected below can only come from the properties. Names are matched with their case here:
    // "Depth" with 7 leaves the depth at 4.
    DecorationSettings settings = read({{"depth", "4"},
                                        {"parallaxspeed", "0.3"},
                                        {"scale", "2"},
                                        {"swatch1", "4,5"},
                                        {"swatch2", "9"},
                                        {"mirror", "yes"},
                                        {"cloudspeed", "0.5"},
                                        {"cloudleftbound", "3"},
                                        {"cloudrightbound", "4.5"},
                                        {"palette", "w1_dusk"},
                                        {"Depth", "7"}});
    EXPECT_EQ(settings.depth, 4.0f);
    EXPECT_EQ(settings.parallaxSpeed, 0.3f);
    EXPECT_EQ(settings.scale, Vector2(2.0f, 2.0f));
    EXPECT_EQ(settings.swatch1Column, 4);
    EXPECT_EQ(settings.swatch1Row, 5);
    EXPECT_EQ(settings.swatch2Column, 3);
    EXPECT_EQ(settings.swatch2Row, 9);
    EXPECT_TRUE(settings.mirror);
    EXPECT_EQ(settings.cloudSpeed, 0.5f);
    EXPECT_EQ(settings.cloudLeftBound, 3.0f);
    EXPECT_EQ(settings.cloudRightBound, 4.5f);
    EXPECT_EQ(settings.palette, "w1_dusk");
    EXPECT_FALSE(settings.masked);

    // One number scales both axes and two scale them apart. A text that is no number gives 0, not
    // the scale derived from the depth.
    EXPECT_EQ(read({{"scale", "2,3"}}).scale, Vector2(2.0f, 3.0f));
    EXPECT_EQ(read({{"scale", "big"}}).scale, Vector2(0.0f, 0.0f));
    EXPECT_EQ(read({}).palette, "");

    struct Swatch
    {
        const char* text;
        int32_t column;
        int32_t row;
    };
    // A single value is the row and takes the column passed in, 3 here. With a comma the first two
    // parts are column and row, and further parts are dropped. A part that is empty or no number
    // counts as 0, so ",5" is column 0 and row 5.
    const Swatch swatches[] = {{"4,5", 4, 5}, {"9", 3, 9}, {"4,5,6", 4, 5}, {",5", 0, 5}, {"x", 3, 0}};
    for (const Swatch& s : swatches) {
        // No case expects -1, so an output that parseSwatch left unwritten would show up.
        int32_t column = -1;
        int32_t row = -1;
        ChunkMapReader::parseSwatch(s.text, column, row, 3);
        EXPECT_EQ(column, s.column) << s.text;
        EXPECT_EQ(row, s.row) << s.text;
    }
}

// A limbo or mask property switches the mask on, even when the limbo names no level and the value
// is 0; a masker alone does not. Fractions are cut toward zero: 7.9 gives 7 and -2.5 gives -2.
TEST_F(ChunkMapDecorations, MasksComeFromLevelsLimboWordsOrNumbers)
{
    const ListedLevels levels(demoLevels());
    struct Case
    {
        std::map<std::string, std::string> properties;
        bool masked;
        int32_t maskValue;
        int32_t masker;
    };
    const Case cases[] = {
        {{{"limbo", "limbo"}}, true, 5, 0},
        {{{"limbo", "level"}}, true, 6, 0},
        {{{"limbo", "w1_2.txt"}}, true, 2, 0},
        {{{"limbo", "s1"}}, true, 3, 0},
        {{{"limbo", "nowhere"}}, true, 0, 0},
        {{{"mask", "7.9"}}, true, 7, 0},
        {{{"masker", "-2.5"}}, false, 0, -2},
        // The properties are visited by name: "mask" after "limbo".
        {{{"limbo", "limbo"}, {"mask", "7.9"}}, true, 7, 0},
    };
    for (const Case& c : cases) {
        const DecorationSettings settings = read(c.properties);
        // The first property's value labels a failure. begin() may be read because no case has an
        // empty map.
        EXPECT_EQ(settings.masked, c.masked) << c.properties.begin()->second;
        EXPECT_EQ(settings.maskValue, c.maskValue) << c.properties.begin()->second;
        EXPECT_EQ(settings.masker, c.masker) << c.properties.begin()->second;
    }
}

TEST_F(ChunkMapDecorations, TilesOfTheFirstImageRowAreUpperAndLaterOnesLower)
{
    // The row length is the image width over the tile width: 256 / 32 = 8. Tile 8 is the last
    // upper one, and a lower tile's index is its number less 8, so tile 9 shares palm1 with tile
    // 1. The index runs on past the second row: 20 - 8 = 12.
    useTilesets(" <tileset firstgid=\"1\" name=\"deco palms\" tilewidth=\"32\" tileheight=\"32\">\n"
                "  <image source=\"p.png\" width=\"256\" height=\"96\"/>\n </tileset>\n");
    struct Case
    {
        int32_t tileNumber;
        bool up;
        int32_t tileIndex;
        const char* model;
    };
    const Case cases[] = {
        {3, true, 3, "palm3"}, {8, true, 8, "palm8"}, {9, false, 1, "palm1"}, {20, false, 12, "palm12"}};
    for (const Case& c : cases) {
        reader->addDecorationTile(tile(c.tileNumber), c.tileNumber);
    }
    // One tileset serves the whole loop, so the decorations pile up and number i belongs to case
    // i. The assert keeps at(i) below within range.
    ASSERT_EQ(chunk->getDecorations().getCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const DecorationObject& decoration = chunk->getDecorations().at(i);
        SCOPED_TRACE(cases[i].tileNumber);
        EXPECT_EQ(decoration.getSettings().up, cases[i].up);
        EXPECT_EQ(decoration.getSettings().tileIndex, cases[i].tileIndex);
        EXPECT_EQ(decoration.getSettings().imageName, "deco palms");
        EXPECT_EQ(decoration.getModelName(), cases[i].model);
    }
    // Tile 24 lies in the third row: index 16 is past the set's twelve models.
    reader->addDecorationTile(tile(24), 24);
    EXPECT_EQ(chunk->getDecorations().getCount(), 4u);
    EXPECT_NE(newLogText().find("The decoration set \"deco palms\" holds no model 16"), std::string::npos);
}

// Either source is enough and neither undoes the other: a flipped tile stays mirrored with mirror
// "no", and a flip together with mirror "true" does not cancel out.
TEST_F(ChunkMapDecorations, ATileFlippedHorizontallyIsMirroredAsTheMirrorSettingMirrors)
{
    const struct
    {
        bool flipped;
        std::map<std::string, std::string> properties;
        bool mirror;
    } cases[] = {
        {false, {}, false},
        {true, {}, true},
        {false, {{"mirror", "yes"}}, true},
        {true, {{"mirror", "no"}}, true},
        {true, {{"mirror", "true"}}, true},
    };
    for (const auto& c : cases) {
        ChunkMapObject object = tile(501, c.properties);
        object.flippedHorizontally = c.flipped;
        DecorationSettings settings;
        reader->readDecorationSettings(settings, object, 2, true);
        EXPECT_EQ(settings.mirror, c.mirror) << c.flipped << " " << c.properties.size();
    }
}

// The side and index rest on the tiles per row, which a tile width of 0 leaves undefined as 256 /
// 0. The tile therefore adds no decoration.
TEST_F(ChunkMapDecorations, ADecorationSetOfNoTileWidthIsLeftOutAndLogged)
{
    useTilesets(" <tileset firstgid=\"1\" name=\"deco palms\" tilewidth=\"0\" tileheight=\"32\">\n"
                "  <image source=\"p.png\" width=\"256\" height=\"96\"/>\n </tileset>\n");
    reader->addGameObject(tile(3));
    EXPECT_EQ(chunk->getDecorations().getCount(), 0u);
    EXPECT_NE(newLogText().find("the decoration set \"deco palms\" has the tile width 0"), std::string::npos);
}

// A holder is recognised by its object name and has no tile number to choose from. Its model comes
// from filename in lower case, and its image name stays empty, while depth and limbo act as they
// do on a tile.
TEST_F(ChunkMapDecorations, HoldersNameTheirModelAndTakeTheUpperSideAndIndexZero)
{
    ChunkMapObject holder = tile(0, {{"filename", "Palm_Big"}, {"depth", "2"}, {"limbo", "limbo"}},
                                 Vector2(3.0f, 1.0f), Vector2(2.0f, 4.0f));
    holder.name = "Holder for decoration";
    reader->addSpecialObject(holder);
    // Without a filename the holder is still added, just with an empty model name.
    holder.properties.erase("filename");
    reader->addSpecialObject(holder);
    ASSERT_EQ(chunk->getDecorations().getCount(), 2u);
    const DecorationObject& decoration = chunk->getDecorations().at(0);
    EXPECT_EQ(decoration.getModelName(), "palm_big");
    EXPECT_EQ(decoration.getSettings().tileIndex, 0);
    EXPECT_TRUE(decoration.getSettings().up);
    EXPECT_EQ(decoration.getSettings().imageName, "");
    EXPECT_EQ(decoration.getSettings().depth, 2.0f);
    EXPECT_EQ(decoration.getSettings().maskValue, 5);
    EXPECT_EQ(decoration.getSettings().position, Vector2(3.0f, 1.0f));
    EXPECT_EQ(decoration.getSettings().size, Vector2(2.0f, 4.0f));
    // The middle of the holder across: 3 + 2 / 2 = 4, while the settings keep the corner's 3.
    EXPECT_EQ(decoration.getHomeX(), 4.0f);
    EXPECT_EQ(decoration.getCurrentX(), 4.0f);
    EXPECT_EQ(decoration.getParallaxSpeed(), decoration.getSettings().parallaxSpeed);
    EXPECT_FALSE(decoration.isMirrored());
    EXPECT_EQ(chunk->getDecorations().at(1).getModelName(), "");
}

TEST_F(ChunkMapDecorations, SetFilesGiveEveryLineAndMissingSetsAreEmpty)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // A line break ends a line and does not begin another, so "b\r\n" is followed by no empty
    // line, yet "\n" alone is one. Blank lines inside the text have to stay, because a model's
    // number is its line.
    const Case cases[] = {
        {"", {}},     {"a\nb", {"a", "b"}}, {"a\r\nb\r\n", {"a", "b"}}, {"a\n\nb\n\n", {"a", "", "b", ""}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        TextFileReader text = TextFileReader::fromText(c.text);
        EXPECT_EQ(readDecorationSetLines(text), c.lines) << c.text;
    }

    // The file has to exist before the set is loaded. Numbers count from 1, so the blank second
    // line keeps Ripple at 3, and number 4, past the end, gives an empty name just as the blank
    // line does.
    writeRootFile(getDecorationSetPath("deco flow"), "Wave\n\nRipple");
    loadDecorationSet("deco flow");
    EXPECT_EQ(getDecorationModelName("deco flow", 1), "Wave");
    EXPECT_EQ(getDecorationModelName("deco flow", 2), "");
    EXPECT_EQ(getDecorationModelName("deco flow", 3), "Ripple");
    EXPECT_EQ(getDecorationModelName("deco flow", 4), "");

    // A missing file is reported once a process: under a name no other test loads.
    loadDecorationSet("deco of this test alone");
    loadDecorationSet("deco of this test alone");
    EXPECT_EQ(getDecorationModelName("deco of this test alone", 1), "");
    // Asking for a model of a set not loaded here gives an empty name and a log line instead of a
    // failure.
    EXPECT_EQ(getDecorationModelName("no such set", 1), "");
    const std::string log = newLogText();
    const std::string missing =
        "The decoration set file " + getDecorationSetPath("deco of this test alone") + " is missing";
    ASSERT_NE(log.find(missing), std::string::npos);
    EXPECT_EQ(log.find(missing, log.find(missing) + 1), std::string::npos);
    EXPECT_NE(log.find("The decoration set \"no such set\" holds no model 1"), std::string::npos);
}

} // namespace
