/*
 * Runs the committed chunk maps through ChunkMapReader and checks that the chunks it builds hold
 * what the demo needs. Each test copies the decoration sets and maps from the game data into the
 * fixture's root, loads the sets, and only then reads a chunk, since the decorations it counts
 * depend on them. The first test condenses a chunk with contentsOf into a Contents value and
 * compares that with a table, then searches the log for complaints. The second looks into the hub
 * chunk itself and matches its level men with its masked decorations.
 */
#include "ChunkMapFixture.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSets.h"
#include "Levels/DecorationSettings.h"
#include "Levels/LevelChunk.h"

#include "Server/ObjectData.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/SaveServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

using namespace LevelsTest;

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a caller that must
// tell the two apart has to check for emptiness.
std::string readGameFile(const std::string& path)
{
    std::ifstream in(std::string(PIMLOX_GAME_DATA_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of a chunk by kind, and its other lists' sizes.
struct Contents
{
    // Holds just the kinds that occur, because contentsOf creates an entry on its first record. An
    // expected value must therefore leave a kind out and not list it with 0, or the maps compare
    // unequal.
    std::map<std::string, size_t> records;
    size_t cameras = 0;
    size_t colorShifts = 0;
    size_t musicZones = 0;
    size_t pimStarts = 0;
    size_t loxStarts = 0;
    size_t decorations = 0;

    // A new field joins this comparison by itself, but it must be added by hand to the printer
    // below and to the positional initialisers of the case table.
    bool operator==(const Contents&) const = default;
};

// GoogleTest picks this up to print both sides of a failed comparison as readable text.
std::ostream& operator<<(std::ostream& out, const Contents& contents)
{
    for (const auto& [kind, count] : contents.records) {
        out << kind << " " << count << ", ";
    }
    return out << "cameras " << contents.cameras << ", colour shifts " << contents.colorShifts << ", music "
               << contents.musicZones << ", starts " << contents.pimStarts << "/" << contents.loxStarts
               << ", decorations " << contents.decorations;
}

// Matches the exact dynamic type: an object of a class derived from a listed one is not found
// under its base. An unlisted type is counted under its raw type name, which then shows up as an
// unexpected kind in the comparison.
std::string kindOf(const ObjectData& data)
{
    const std::type_info& type = typeid(data);
    const std::map<std::string, std::string> names = {
        {typeid(DiamondLocationData).name(), "diamond"},
        {typeid(TrinkData).name(), "power-up"},
        {typeid(GravityLeakData).name(), "leak"},
        {typeid(EnemyData).name(), "enemy"},
        {typeid(FinData).name(), "fin"},
        {typeid(TotemData).name(), "totem"},
        {typeid(WuzData).name(), "wuz"},
        {typeid(LevelManData).name(), "level man"},
        {typeid(SecretManData).name(), "secret man"},
        {typeid(MachineData).name(), "machine"},
        {typeid(MachineComponentData).name(), "valve"},
    };
    const auto found = names.find(type.name());
    return found != names.end() ? found->second : type.name();
}

Contents contentsOf(const LevelChunk& chunk)
{
    Contents contents;
    for (const auto& data : chunk.getObjectData()) {
        ++contents.records[kindOf(*data)];
    }
    contents.cameras = chunk.getCameraData().size();
    contents.colorShifts = chunk.getColorShifts().size();
    contents.musicZones = chunk.getMusicZones().size();
    const auto& starts = chunk.getStartPoints();
    // The start points are keyed by character, 0 for Pim and 1 for Lox. The key is tested first
    // because at() throws when a chunk has no start for that character.
    contents.pimStarts = starts.count(0) != 0 ? starts.at(0).size() : 0;
    contents.loxStarts = starts.count(1) != 0 ? starts.at(1).size() : 0;
    contents.decorations = chunk.getDecorations().getCount();
    return contents;
}

class DemoChunks : public ChunkMapFixture
{
};

// The committed maps with the committed decoration sets and the demo's level list.
TEST_F(DemoChunks, EveryChunkLoadsWithTheRecordsTheLevelPlaysFrom)
{
    const ListedLevels levels(demoLevels());
    for (const char* set : {"machines", "deco palms", "deco straight bushes"}) {
        writeRootFile(getDecorationSetPath(set), readGameFile(getDecorationSetPath(set)));
    }
    loadDecorationSets();

    struct Case
    {
        const char* chunk;
        Contents contents;
    };
    // After the records the numbers follow the field order of Contents. For w1_1_a that is 1
    // camera, 1 colour shift, 1 music zone, 1 start for each character and 9 decorations, next to
    // 3 + 1 + 1 + 3 + 2 = 10 records.
    const Case cases[] = {
        {"w0_limbo", {{{"level man", 2}, {"secret man", 1}}, 1, 0, 1, 1, 1, 8}},
        {"w0_playground", {{{"diamond", 2}}, 1, 0, 0, 1, 1, 0}},
        {"w1_1_a",
         {{{"diamond", 3}, {"power-up", 1}, {"leak", 1}, {"enemy", 3}, {"fin", 2}}, 1, 1, 1, 1, 1, 9}},
        {"w1_1_b",
         {{{"machine", 4},
           {"valve", 2},
           {"enemy", 1},
           {"secret man", 1},
           {"wuz", 1},
           {"totem", 1},
           {"level man", 1}},
          0,
          0,
          1,
          0,
          0,
          6}},
        {"w1_2_a",
         {{{"totem", 1}, {"level man", 1}, {"machine", 2}, {"valve", 1}, {"enemy", 1}}, 1, 0, 1, 1, 1, 6}},
        {"s1_a", {{{"diamond", 2}, {"power-up", 1}, {"secret man", 1}}, 1, 0, 0, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string path = getChunkMapPath(std::string("chunks/") + c.chunk);
        const std::string text = readGameFile(path);
        // Stops the test at a map that is missing or empty, before its text is written and read as
        // a chunk.
        ASSERT_FALSE(text.empty());
        writeMap(std::string("chunks/") + c.chunk, text);
        ChunkMapReader reader;
        const std::unique_ptr<LevelChunk> chunk = reader.readChunk(nullptr, std::string("chunks/") + c.chunk);
        EXPECT_EQ(contentsOf(*chunk), c.contents);
    }
    // Taken once after the loop, so one search covers the messages of the six chunks. The phrases
    // have to follow the wording of the log messages.
    const std::string log = newLogText();
    EXPECT_EQ(log.find("holds no model"), std::string::npos) << log;
    EXPECT_EQ(log.find("left out"), std::string::npos) << log;
    EXPECT_EQ(log.find("names no level"), std::string::npos) << log;
    EXPECT_EQ(log.find("declares no tileset"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
}

// The bubble of a hub level man is a window onto the layer of his level: without decorations masked for
// that level it would draw as a plain black disc.
TEST_F(DemoChunks, EveryHubLevelManHasDecorationsOfHisLevelForHisBubble)
{
    const ListedLevels levels(demoLevels());
    writeRootFile(getDecorationSetPath("deco palms"), readGameFile(getDecorationSetPath("deco palms")));
    loadDecorationSets();
    const std::string path = getChunkMapPath("chunks/w0_limbo");
    writeMap("chunks/w0_limbo", readGameFile(path));
    ChunkMapReader reader;
    const std::unique_ptr<LevelChunk> chunk = reader.readChunk(nullptr, "chunks/w0_limbo");
    ASSERT_NE(chunk, nullptr);
    std::map<int32_t, size_t> maskedByLevel;
    const DecorationObjects& decorations = chunk->getDecorations();
    for (size_t i = 0; i < decorations.getCount(); ++i) {
        const DecorationSettings& settings = decorations.at(i).getSettings();
        if (settings.masked) {
            EXPECT_GT(settings.depth, 1.0f) << "a front decoration is drawn outside the bubble's layer";
            ++maskedByLevel[settings.maskValue];
        }
    }
    size_t levelMen = 0;
    for (const auto& data : chunk->getObjectData()) {
        if (const auto* man = dynamic_cast<const LevelManData*>(data.get())) {
            ++levelMen;
            SCOPED_TRACE(man->getLimbo());
            ASSERT_TRUE(man->getHasLimbo());
            // The man's level code becomes a level number, the same number the masked decorations
            // carry as maskValue. A level without any masked decoration gets 0 from operator[] and
            // fails here.
            EXPECT_GE(maskedByLevel[saveServices().getLevelNumberFromCode(man->getLimbo())], 2u);
        }
    }
    // Without this count the loop would also pass on a chunk that holds no level man.
    EXPECT_EQ(levelMen, 2u);
}

} // namespace
