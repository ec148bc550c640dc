#include "CompanionFile.h"

#include "levelchunkcompiler/ChunkMapTiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace ChunkCompilerTest;
using LevelChunkCompiler::ChunkMapTiles;
using LevelChunkCompiler::Side;

namespace fs = std::filesystem;

const fs::path kLevels = fs::path(PIMLOX_SOURCE_DATA) / "content/levels";
const fs::path kStagedChunks = fs::path(PIMLOX_STAGED_ROOT) / "content/levels/chunks";

// The demo maps: every map of the chunks folder.
std::vector<std::string> demoMaps()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kLevels / "chunks")) {
        if (entry.path().extension() == ".tmx") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

ChunkMapTiles tilesOf(const std::vector<uint8_t>& bytes)
{
    ChunkMapTiles tiles;
    std::string error;
    EXPECT_TRUE(LevelChunkCompiler::readChunkMapTiles(std::string(bytes.begin(), bytes.end()), tiles, error))
        << error;
    return tiles;
}

// The lines of a text file without their line ends.
std::vector<std::string> linesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ChunkContent, TheDemoWorldsMapsAreThere)
{
    const std::vector<std::string> expected = {"s1_a",   "w0_limbo", "w0_playground",
                                               "w1_1_a", "w1_1_b",   "w1_2_a"};
    EXPECT_EQ(demoMaps(), expected);
}

// Every map is staged byte for byte with a companion whose digest is the SHA-1 of the map's bytes and
// whose rectangles and regions are the map's cells.
TEST(ChunkContent, EveryDemoMapIsStagedAndCompiledAndReadsBack)
{
    for (const std::string& name : demoMaps()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> map = readBytes((kLevels / "chunks" / (name + ".tmx")).string());
        EXPECT_EQ(readBytes((kStagedChunks / (name + ".tmx")).string()), map) << "staged byte for byte";
        const ChunkMapTiles tiles = tilesOf(map);
        const CompanionFile companion = readCompanionFile(
            readBytes((kStagedChunks / (name + ".bin")).string()), tiles.width, tiles.height);
        ASSERT_TRUE(companion.complete);
        Sha1::Digest digest;
        Sha1::digest(map.data(), map.size(), digest);
        EXPECT_EQ(companion.digest, digest);
        EXPECT_EQ(companion.rowCount, tiles.height);
        EXPECT_EQ(companion.columnCount, tiles.width);

        for (int32_t y = 0; y < tiles.height; ++y) {
            for (int32_t x = 0; x < tiles.width; ++x) {
                const size_t i = size_t(y) * size_t(tiles.width) + size_t(x);
                ASSERT_EQ(companion.kindAt(x, y), tiles.kinds[i]) << x << "," << y;
                const int8_t key = companion.keyAt(x, y);
                ASSERT_EQ(key == -1, tiles.sides[i] == Side::None) << x << "," << y;
                if (key == -1) {
                    continue;
                }
                ASSERT_LT(size_t(key), companion.regions.size());
                EXPECT_EQ(companion.regions[size_t(key)].upSide != 0, tiles.sides[i] == Side::Up);
                // A region takes in every neighbour of its side.
                if (x + 1 < tiles.width && tiles.sides[i + 1] == tiles.sides[i]) {
                    EXPECT_EQ(companion.keyAt(x + 1, y), key) << x << "," << y;
                }
                if (y + 1 < tiles.height && tiles.sides[i + size_t(tiles.width)] == tiles.sides[i]) {
                    EXPECT_EQ(companion.keyAt(x, y + 1), key) << x << "," << y;
                }
            }
        }
        for (size_t key = 0; key < companion.regions.size(); ++key) {
            EXPECT_EQ(companion.regions[key].key, int8_t(key));
        }
    }
}

TEST(ChunkContent, TheMapsFollowTheAuthoringRules)
{
    // The tilesets by name with their tile counts; Tiled numbers their firstgids as it likes.
    const std::map<std::string, int> tilesets = {{"objects", 64},
                                                 {"cast", 32},
                                                 {"machines", 20},
                                                 {"levelmen", 8},
                                                 {"secretmen", 4},
                                                 {"deco palms", 4},
                                                 {"deco straight bushes", 4},
                                                 {"splitkinds", 8}};
    std::set<int> kinds;
    size_t loxStarts = 0;
    for (const std::string& name : demoMaps()) {
        SCOPED_TRACE(name);
        TiXmlDocument document((kLevels / "chunks" / (name + ".tmx")).string());
        ASSERT_TRUE(document.LoadFile()) << document.ErrorDesc();
        const TiXmlElement* map = document.RootElement();
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->Attribute("infinite"), "0");
        EXPECT_STREQ(map->Attribute("tilewidth"), "32");
        EXPECT_STREQ(map->Attribute("tileheight"), "32");

        // Each tileset's firstgid, by its name, and the gids it holds.
        struct Held
        {
            std::string name;
            uint32_t firstgid = 0;
            uint32_t count = 0;
        };
        std::vector<Held> held;
        std::map<std::string, int> found;
        for (const TiXmlElement* t = map->FirstChildElement("tileset"); t;
             t = t->NextSiblingElement("tileset")) {
            EXPECT_EQ(t->Attribute("source"), nullptr) << "embedded";
            const TiXmlElement* image = t->FirstChildElement("image");
            ASSERT_NE(image, nullptr);
            // Tiled finds the tileset's image in the staged root, where the texture tool made it.
            EXPECT_TRUE(fs::is_regular_file(kStagedChunks / image->Attribute("source")))
                << "image " << image->Attribute("source");
            found[t->Attribute("name")] = std::atoi(t->Attribute("tilecount"));
            held.push_back({t->Attribute("name"), uint32_t(std::atoi(t->Attribute("firstgid"))),
                            uint32_t(std::atoi(t->Attribute("tilecount")))});
        }
        EXPECT_EQ(found, tilesets);
        // The tileset name and tile number (from 1) of a gid, flip bits off; empty for a gid of no tile.
        auto tileOf = [&held](uint32_t gid) {
            gid &= 0x0FFFFFFFu;
            for (const Held& h : held) {
                if (gid >= h.firstgid && gid < h.firstgid + h.count) {
                    return std::pair{h.name, int(gid - h.firstgid + 1)};
                }
            }
            return std::pair{std::string(), 0};
        };

        bool left = false;
        bool right = false;
        // Pim's start markers (gid 18) and Lox's (gid 19), each with the cell it covers (a tile object's y
        // is its bottom edge) and the side its character walks on.
        struct Start
        {
            int32_t column;
            int32_t row;
            Side side;
        };
        std::vector<Start> starts;
        for (const TiXmlElement* group = map->FirstChildElement("objectgroup"); group;
             group = group->NextSiblingElement("objectgroup")) {
            const bool triggers = std::string(group->Attribute("name")) == "Trigger Areas";
            for (const TiXmlElement* o = group->FirstChildElement("object"); o;
                 o = o->NextSiblingElement("object")) {
                const char* gid = o->Attribute("gid");
                const char* objectName = o->Attribute("name");
                if (gid != nullptr) {
                    const auto [tileset, number] = tileOf(uint32_t(std::stoul(gid)));
                    EXPECT_FALSE(tileset.empty()) << "object " << o->Attribute("id") << " names no tile";
                    if (tileset == "objects" && (number == 18 || number == 19)) {
                        starts.push_back({std::atoi(o->Attribute("x")) / 32,
                                          std::atoi(o->Attribute("y")) / 32 - 1,
                                          number == 18 ? Side::Down : Side::Up});
                    }
                }
                left = left || (triggers && objectName && std::string(objectName) == "left");
                right = right || (triggers && objectName && std::string(objectName) == "right");
            }
        }
        EXPECT_TRUE(left && right) << "edge markers";

        for (const TiXmlElement* layer = map->FirstChildElement("layer"); layer;
             layer = layer->NextSiblingElement("layer")) {
            std::vector<uint32_t> gids;
            std::string error;
            ASSERT_TRUE(decodeTiledLayerData(*layer->FirstChildElement("data"),
                                             int64_t(std::atoi(map->Attribute("width"))) *
                                                 std::atoi(map->Attribute("height")),
                                             gids, error))
                << error;
            for (uint32_t gid : gids) {
                if (gid != 0) {
                    EXPECT_EQ(tileOf(gid).first, "splitkinds") << "layer " << layer->Attribute("name");
                }
            }
        }

        const ChunkMapTiles tiles = tilesOf(readBytes((kLevels / "chunks" / (name + ".tmx")).string()));
        kinds.insert(tiles.kinds.begin(), tiles.kinds.end());
        const std::set<Side> sides(tiles.sides.begin(), tiles.sides.end());
        EXPECT_TRUE(sides.count(Side::Down) && sides.count(Side::Up)) << "both sides";
        // Pim starts in the upper world and Lox in the lower one.
        for (const Start& start : starts) {
            ASSERT_TRUE(start.column >= 0 && start.column < tiles.width && start.row >= 0 &&
                        start.row < tiles.height);
            EXPECT_EQ(tiles.sides[size_t(start.row) * size_t(tiles.width) + size_t(start.column)], start.side)
                << "start marker at " << start.column << ", " << start.row;
            loxStarts += start.side == Side::Up ? 1 : 0;
        }
    }
    EXPECT_GT(loxStarts, 0u) << "a level where Lox starts below the split";
    // Between them the maps hold every cell kind.
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 3, 4, 5, 6}));
}

// The width of a player character's box, in cells, from the shipped constants.
float playerWidth()
{
    const std::vector<std::string> lines = linesOf(fs::path(PIMLOX_SOURCE_DATA) / "constants/constants.txt");
    const auto section = std::find(lines.begin(), lines.end(), "> tukphysics");
    const std::string key = "float width = ";
    for (auto line = section; line != lines.end(); ++line) {
        if (line->rfind(key, 0) == 0) {
            return std::stof(line->substr(key.size()));
        }
    }
    ADD_FAILURE() << "no player width";
    return 0.0f;
}

// A player passes a gate only when his whole box fits over it, and he changes worlds where the two
// sides meet: every run of gate cells in a row is wider than a player by a cell on either side, and
// every gate column is two rows deep, the upper one of the upper world (the down side) and the lower one
// of the lower world.
TEST(ChunkContent, EveryGateTakesAPlayerAndMeetsBothWorldsOnItsMiddleLine)
{
    const float fits = playerWidth() + 2.0f;
    ASSERT_GT(fits, 2.0f);
    const auto isGate = [](int kind) { return kind >= 4 && kind <= 6; };
    for (const std::string& name : demoMaps()) {
        SCOPED_TRACE(name);
        const ChunkMapTiles tiles = tilesOf(readBytes((kLevels / "chunks" / (name + ".tmx")).string()));
        const auto at = [&tiles](int32_t x, int32_t y) {
            return size_t(y) * size_t(tiles.width) + size_t(x);
        };
        for (int32_t y = 0; y < tiles.height; ++y) {
            for (int32_t x = 0; x < tiles.width;) {
                const int kind = tiles.kinds[at(x, y)];
                int32_t end = x + 1;
                while (end < tiles.width && tiles.kinds[at(end, y)] == kind) {
                    ++end;
                }
                if (isGate(kind)) {
                    EXPECT_GE(float(end - x), fits) << "gate of kind " << kind << " at " << x << ", " << y;
                }
                x = end;
            }
        }
        for (int32_t x = 0; x < tiles.width; ++x) {
            for (int32_t y = 0; y < tiles.height; ++y) {
                if (!isGate(tiles.kinds[at(x, y)])) {
                    continue;
                }
                ASSERT_LT(y + 1, tiles.height) << x << ", " << y;
                EXPECT_TRUE(isGate(tiles.kinds[at(x, y + 1)])) << x << ", " << y;
                EXPECT_TRUE(y + 2 >= tiles.height || !isGate(tiles.kinds[at(x, y + 2)])) << x << ", " << y;
                EXPECT_EQ(tiles.sides[at(x, y)], Side::Down) << x << ", " << y;
                EXPECT_EQ(tiles.sides[at(x, y + 1)], Side::Up) << x << ", " << y + 1;
                break;
            }
        }
    }
}

TEST(ChunkContent, EveryLevelFileLineNamesAMap)
{
    std::vector<std::string> levels;
    for (const std::string& line : linesOf(kLevels / "level_list.txt")) {
        if (line.back() != ':') {
            levels.push_back(line);
        }
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"w1_1.txt", "w1_2.txt", "s_1.txt"}));
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        const std::vector<std::string> lines = linesOf(kLevels / level);
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            // Chunk map names lie below the levels folder, as the limbo's "chunks/w0_limbo" does.
            EXPECT_TRUE(fs::is_regular_file(kLevels / line)) << line;
        }
    }
}

} // namespace
