/*
 * Checks that chunk maps re-saved by Tiled read back as the same chunk. The fixture fills a root
 * folder with the demo maps, tileset images and decoration sets, and points Tiled at settings
 * folders of its own. A test reads a map, turns the chunk into text, has Tiled write a copy beside
 * it, reads that copy and compares the two texts. One test does this for each layer format, the
 * other for a flipped object and for a tileset kept in a separate file.
 */
#include "ChunkMapFixture.h"

#include "Levels/ActivationRegion.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"
#include "Levels/ProcessChunkCompiler.h"
#include "Levels/Split.h"
#include "Levels/TriggerRegion.h"

#include "Server/ObjectData.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/SaveServices.h"

#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace LevelsTest;

namespace {

namespace fs = std::filesystem;

constexpr char kTiled[] = "/usr/bin/tiled";
const char* const kDemoMaps[] = {"w0_limbo", "w0_playground", "w1_1_a", "w1_1_b", "w1_2_a", "s1_a"};
// Each name is used twice: behind "tmx-" as the export format, and to work out what the layer data
// in the saved file must look like.
const char* const kLayerFormats[] = {"csv", "base64", "zlib", "gzip", "zstd", "xml"};
const char* const kTilesetImages[] = {
    "objects",   "cast", "machines", "levelmen", "secretmen", "deco_palms", "deco_straight_bushes",
    "splitkinds"};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::ostream& operator<<(std::ostream& out, const Rectanglei& r)
{
    return out << "[" << r.left << " " << r.top << " " << r.right << " " << r.bottom << "]";
}

std::ostream& operator<<(std::ostream& out, const Vector2& v)
{
    return out << "(" << v.x << " " << v.y << ")";
}

// Everything a level plays from a chunk, one line per fact: size and edge rows, every cell's kind and
// region, the regions' kinds, the split's rectangles, the object records, points, zones, decorations
// and areas, in the order the chunk holds them.
std::string fingerprint(const LevelChunk& chunk)
{
    // Floats are printed with the stream's default of six significant digits, so a smaller
    // difference does not count as a change.
    std::ostringstream out;
    const Vector2i size = chunk.getSize();
    int32_t left = 0;
    int32_t right = 0;
    chunk.getEdgeRows(left, right);
    out << "size " << size.x << " " << size.y << " edges " << left << " " << right << "\n";
    const auto& regions = chunk.getRegions();
    for (int32_t y = 0; y < size.y; ++y) {
        out << "row " << y << ":";
        for (int32_t x = 0; x < size.x; ++x) {
            // Stays -1 for a cell no region owns; if several own it, the last one's index is
            // printed.
            int region = -1;
            for (size_t i = 0; i < regions.size(); ++i) {
                if (regions[i]->ownsCell(x, y)) {
                    region = int(i);
                }
            }
            out << " " << int(chunk.getLocalCell(x, y).kind) << "/" << region;
        }
        out << "\n";
    }
    for (const auto& region : regions) {
        out << "region kind " << region->getKind() << " rectangles " << region->getRectangles().size()
            << "\n";
    }
    const Split& split = chunk.getSplit();
    // Each list gets its line even when it is empty, so rectangles that moved from one list to
    // another change the text.
    for (const auto* list :
         {&split.getSplitRectangles(), &split.getTiktakRectangles(), &split.getGateRectangles()}) {
        out << "split";
        for (const Rectanglei& r : *list) {
            out << " " << r;
        }
        out << "\n";
    }
    for (const auto& data : chunk.getObjectData()) {
        // typeid on a reference to a polymorphic object names its actual type, which tells two
        // kinds of record at the same place apart.
        const ObjectData& record = *data;
        out << "record " << typeid(record).name() << " at " << record.getPosition() << " delay "
            << record.getDelay();
        if (const auto* scripted = dynamic_cast<const ScriptableObjectData*>(&record)) {
            out << " script " << scripted->getScript();
            for (const auto& [name, value] : scripted->getScriptParameters()) {
                out << " " << name << "=" << value;
            }
        }
        out << "\n";
    }
    for (const auto& [character, points] : chunk.getStartPoints()) {
        for (const Vector2& point : points) {
            out << "start " << character << " " << point << "\n";
        }
    }
    for (const CameraData& c : chunk.getCameraData()) {
        // The three flags print without gaps, in the order blocking, vertical, followTop: 011
        // means only the last two are set.
        out << "camera " << c.position << " " << c.zoom << " " << c.offset << " " << c.blocking << c.vertical
            << c.followTop << "\n";
    }
    for (const ColorShift& c : chunk.getColorShifts()) {
        out << "colour shift " << c.position << " " << c.theme << " " << c.range << "\n";
    }
    for (const MusicZone& m : chunk.getMusicZones()) {
        out << "music " << m.position << " " << m.range << " " << m.cue;
        for (float level : m.channelLevels) {
            out << " " << level;
        }
        out << "\n";
    }
    const DecorationObjects& decorations = chunk.getDecorations();
    for (size_t i = 0; i < decorations.getCount(); ++i) {
        const DecorationSettings& s = decorations.at(i).getSettings();
        // The flip test searches backwards from " deco palms " for " mirror 0 ", so this label,
        // its blanks and the order of the fields matter to it.
        out << "decoration " << decorations.at(i).getModelName() << " " << s.position << " " << s.size << " "
            << s.depth << " " << s.up << " mirror " << s.mirror << " " << s.tileIndex << " " << s.imageName
            << " " << s.swatch1Column << "," << s.swatch1Row << " " << s.swatch2Column << "," << s.swatch2Row
            << " " << s.masked << " " << s.maskValue << "\n";
    }
    for (const auto& region : chunk.getActivationRegions()) {
        out << "activation " << region->getName() << " " << region->getArea() << "\n";
    }
    for (const auto& region : chunk.getTriggerRegions()) {
        out << "trigger " << region->getName() << " " << region->getArea() << "\n";
    }
    for (const ParticleAreaData& p : chunk.getParticleAreas()) {
        out << "particles " << p.area << " " << p.density << "\n";
    }
    for (const ScriptArea& s : chunk.getScriptAreas()) {
        out << "script " << int(s.kind) << " " << s.area << " " << s.cameraPower << "\n";
    }
    for (const CameraRegion& c : chunk.getCameraRegions()) {
        out << "camera region " << c.regionName << " " << c.area << " " << c.regionTime << " " << c.demoEnd
            << "\n";
    }
    return out.str();
}

// The demo maps, the images their tilesets name and the shipped decoration sets in a root of the
// test's own, read through the real level-chunk compiler; Tiled itself re-saves the maps there,
// headless, through the extension of tests/data/tiled.
class TiledRoundTrip : public ChunkMapFixture
{
protected:
    // "offscreen" lets Qt, and so Tiled, start without a display. The two XDG folders keep Tiled
    // away from the settings of whoever runs the test.
    TiledRoundTrip()
        : platform("QT_QPA_PLATFORM", "offscreen"), config("XDG_CONFIG_HOME", tiledConfig.path().c_str()),
          runtime("XDG_RUNTIME_DIR", tiledRuntime.path().c_str())
    {
    }

    void SetUp() override
    {
        ChunkMapFixture::SetUp();
        ASSERT_TRUE(fs::exists(kTiled)) << "Tiled is a test dependency: scripts/install-deps.sh installs it";
        fs::create_directories(tiledConfig.path() / "tiled/extensions");
        // Tiled loads extensions from its configuration folder when it starts, so the script has
        // to be there before the first resave().
        fs::copy_file(std::string(PIMLOX_TEST_DATA_DIR) + "/tiled/resave.js",
                      tiledConfig.path() / "tiled/extensions/resave.js");
        // The XDG rules ask for a runtime folder that only its owner may enter.
        fs::permissions(tiledRuntime.path(), fs::perms::owner_all, fs::perm_options::replace);
        const fs::path staged = PIMLOX_STAGED_ROOT;
        for (const char* image : kTilesetImages) {
            const std::string path = std::string("content/textures/") + image + ".png";
            writeRootFile(path, readFile(staged / path));
        }
        for (const char* set : {"machines", "deco palms", "deco straight bushes"}) {
            writeRootFile(getDecorationSetPath(set), readFile(staged / getDecorationSetPath(set)));
        }
        // The maps are copied so that the saved copies land beside them in the test's root and the
        // staged folder stays as it is.
        for (const char* map : kDemoMaps) {
            writeMap(std::string("chunks/") + map,
                     readFile(staged / "content/levels/chunks" / (std::string(map) + ".tmx")));
        }
        loadDecorationSets();
        setChunkCompiler(&realCompiler);
    }

    fs::path chunkPath(const std::string& name) const
    {
        return fs::path(getRootFolder()) / "content/levels/chunks" / (name + ".tmx");
    }

    // Tiled re-saves the chunk map source as the chunk map target in the format.
    void resave(const std::string& source, const std::string& target, const std::string& format)
    {
        const TestSupport::ChildOutcome run = TestSupport::runProgram(
            {kTiled, "--export-map", format, chunkPath(source).string(), chunkPath(target).string()});
        // A failed ASSERT leaves only this helper, not the test that called it, which goes on to
        // read the target. Exit status 0 alone is not taken as proof, so the file is looked for
        // too.
        ASSERT_EQ(run.exitCode, 0) << format << " " << source << ": " << run.errors;
        ASSERT_TRUE(fs::exists(chunkPath(target))) << run.errors;
    }

    std::string read(const std::string& name)
    {
        ChunkMapReader reader;
        const std::unique_ptr<LevelChunk> chunk = reader.readChunk(nullptr, "chunks/" + name);
        // ASSERT needs a function returning void, so a load error is recorded here and the
        // fingerprint is returned all the same.
        EXPECT_EQ(chunk->getLoadError(), "") << name;
        return fingerprint(*chunk);
    }

    // The folders are declared before the environment settings because members are initialised in
    // this order and the settings take the folders' paths. On the way out the settings go first,
    // then the folders.
    TestSupport::TempDir tiledConfig;
    TestSupport::TempDir tiledRuntime;
    TestSupport::ScopedEnvironment platform;
    TestSupport::ScopedEnvironment config;
    TestSupport::ScopedEnvironment runtime;
    ProcessChunkCompiler realCompiler{LEVELCHUNKCOMPILER_PROGRAM, true};
};

TEST_F(TiledRoundTrip, EveryDemoMapResavedByTiledInEveryLayerFormatReadsTheSame)
{
    const ListedLevels levels(demoLevels());
    for (const char* map : kDemoMaps) {
        const std::string original = read(map);
        // Two chunks without contents would compare equal, so the original must have at least one
        // object record.
        ASSERT_NE(original.find("record "), std::string::npos) << map;
        for (const char* format : kLayerFormats) {
            SCOPED_TRACE(std::string(map) + " in " + format);
            const std::string resaved = std::string(map) + "_" + format;
            resave(map, resaved, std::string("tmx-") + format);
            const std::string text = readFile(chunkPath(resaved));
            // Tiled wrote the layers as asked and gave every tile object its size.
            const std::string data = std::string(format) == "csv"      ? "<data encoding=\"csv\">"
                                     : std::string(format) == "base64" ? "<data encoding=\"base64\">"
                                     : std::string(format) == "xml"
                                         ? "<data>"
                                         : std::string("compression=\"") + format + "\"";
            // For zlib, gzip and zstd the compression attribute is looked for; for xml, a data tag
            // with no attributes.
            EXPECT_NE(text.find(data), std::string::npos) << text.substr(0, 2000);
            EXPECT_EQ(read(resaved), original);
        }
    }
    // Something missing from both reads would leave the fingerprints equal, so the log is searched
    // as well.
    const std::string log = newLogText();
    EXPECT_EQ(log.find("names no tile"), std::string::npos) << log;
    EXPECT_EQ(log.find("left out"), std::string::npos) << log;
}

TEST_F(TiledRoundTrip, AnObjectFlippedInTiledIsMirroredAndAnExternalTilesetIsFollowed)
{
    const ListedLevels levels(demoLevels());
    const std::string original = read("w1_1_a");

    resave("w1_1_a", "w1_1_a_flip", "tmx-flip");
    // Tiled marks a horizontal flip in the top bit of the tile number, 2147483648. Tile 5 becomes
    // 2147483653, so small numbers share these first digits once flipped.
    EXPECT_NE(readFile(chunkPath("w1_1_a_flip")).find("gid=\"2147483"), std::string::npos);
    const std::string flipped = read("w1_1_a_flip");
    // The first palm tile is the one decoration that changes: it is mirrored now.
    const size_t line = original.find(" deco palms ");
    ASSERT_NE(line, std::string::npos);
    const size_t palm = original.rfind(" mirror 0 ", line);
    ASSERT_NE(palm, std::string::npos);
    std::string expected = original;
    // Ten characters are exchanged for ten, and the rest of the text stays as it was. Comparing
    // the whole of it shows that the flip changed nothing else.
    expected.replace(palm, 10, " mirror 1 ");
    EXPECT_EQ(flipped, expected);

    // Tiled writes the tileset file, loads the map that names it and saves it again, zlib-compressed.
    fs::create_directories(fs::path(getRootFolder()) / "content/levels/tilesets");
    resave("w1_1_a", "w1_1_a_external", "tmx-external");
    // The second save starts from the map that already names the external tileset, so Tiled has to
    // find and load that file itself.
    resave("w1_1_a_external", "w1_1_a_external_zlib", "tmx-zlib");
    const std::string text = readFile(chunkPath("w1_1_a_external_zlib"));
    // The path is relative to the map's own folder, chunks, hence the step up.
    EXPECT_NE(text.find("source=\"../tilesets/objects.tsx\""), std::string::npos) << text.substr(0, 600);
    EXPECT_TRUE(fs::exists(fs::path(getRootFolder()) / "content/levels/tilesets/objects.tsx"));
    EXPECT_EQ(read("w1_1_a_external_zlib"), original);
}

} // namespace
