/*
 * Loads chunks by name through ChunkMapReader::readChunk and checks which companion file is used,
 * when the compiler runs and what a failed load leaves behind. A companion starts with the SHA-1
 * digest of its map, and it counts as current only while that digest matches the map's bytes;
 * otherwise the compiler is asked for a new one in the user data folder. The fixture's recording
 * compiler notes each call and writes the output a test chose, so its fields must be set before
 * load. Further tests cover chunk names, companion paths, the digest comparison and the artificial
 * load delay.
 */
#include "ChunkMapFixture.h"

#include "Levels/ChunkCompanionFile.h"
#include "Levels/ChunkLoadDelay.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationObjects.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"
#include "Levels/Split.h"

#include "Presentation/ContentManifest.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"
#include "Foundation/XMLFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace LevelsTest;

namespace {

constexpr char kChunk[] = "chunks/w0_limbo";

// A 3 x 2 chunk: one split rectangle over row 1, and two regions whose records come with the keys 1
// and 0, so the record of key 1 is region 0.
std::vector<uint8_t> twoRegionBody()
{
    // Each record is a key and a kind byte, where 0 becomes kDown and 255 becomes kUp. The six
    // cell values run down each column in turn, so index = x * 2 + y, and -1 means no region. Key
    // 1 is at index 0 and 5, the cells (0, 0) and (2, 1); key 0 is at index 2 and 4, the cells (1,
    // 0) and (2, 0).
    return companionBody({{Rectanglei(0, 1, 3, 1)}, {}, {}, {}, {}},
                         regionSection({{1, 0}, {0, 255}}, 2, 3, {1, -1, 0, -1, 0, 1}));
}

const std::string& limboMap()
{
    // One shared text, so that the map on disk and the digest in a companion come from the same
    // bytes unless a test changes one of them.
    static const std::string text =
        mapText(3, 2,
                " <objectgroup name=\"Trigger Areas\">\n  <object name=\"door\" x=\"0\" y=\"0\" width=\"32\" "
                "height=\"32\"/>\n </objectgroup>\n");
    return text;
}

class ChunkReaderEntry : public ChunkMapFixture
{
protected:
    std::unique_ptr<LevelChunk> load(const std::string& chunkName = kChunk)
    {
        // Each load has its own reader, so a second load can only profit from files on disk, not
        // from what the first reader held. The returned chunk outlives the reader.
        ChunkMapReader reader;
        return reader.readChunk(nullptr, chunkName);
    }

    // The chunk holds the split rectangle and the two regions of twoRegionBody.
    static void expectTwoRegions(const LevelChunk& chunk)
    {
        // A fatal assertion leaves only this helper, not the calling test, but it does keep the
        // indexing below within the vector.
        ASSERT_EQ(chunk.getRegions().size(), 2u);
        EXPECT_EQ(chunk.getSplit().getSplitRectangles().size(), 1u);
        EXPECT_EQ(chunk.getLocalCell(1, 1).kind, 1);
        EXPECT_EQ(chunk.getRegions()[0]->getKind(), ChunkRegionGrid::kDown);
        EXPECT_EQ(chunk.getRegions()[1]->getKind(), ChunkRegionGrid::kUp);
        // These cells show that regions are numbered by the order of their records and not by key:
        // region 0 owns the cells marked with key 1.
        EXPECT_TRUE(chunk.getRegions()[0]->ownsCell(0, 0));
        EXPECT_TRUE(chunk.getRegions()[0]->ownsCell(2, 1));
        EXPECT_TRUE(chunk.getRegions()[1]->ownsCell(1, 0));
        EXPECT_TRUE(chunk.getRegions()[1]->ownsCell(2, 0));
    }

    // A failed load: no cells, split rectangles, regions or objects, and a load error naming the map
    // and the reason.
    static void expectFailedLoad(const LevelChunk& chunk, const char* reason)
    {
        EXPECT_EQ(chunk.getSize(), Vector2i(0, 0));
        EXPECT_TRUE(chunk.getCells().isEmpty());
        EXPECT_TRUE(chunk.getRegions().empty());
        EXPECT_TRUE(chunk.getSplit().getSplitRectangles().empty());
        EXPECT_TRUE(chunk.getActivationRegions().empty());
        EXPECT_NE(chunk.getLoadError().find("content/levels/chunks/w0_limbo.tmx"), std::string::npos)
            << chunk.getLoadError();
        EXPECT_NE(chunk.getLoadError().find(reason), std::string::npos) << chunk.getLoadError();
    }
};

TEST_F(ChunkReaderEntry, ACurrentShippedCompanionIsUsedWithoutACompilerRun)
{
    writeMap(kChunk, limboMap());
    writeShippedCompanion(kChunk, limboMap(), twoRegionBody());
    const std::unique_ptr<LevelChunk> chunk = load();
    EXPECT_TRUE(compiler.calls.empty());
    EXPECT_EQ(chunk->getSize(), Vector2i(3, 2));
    EXPECT_EQ(chunk->getName(), kChunk);
    expectTwoRegions(*chunk);
    ASSERT_EQ(chunk->getActivationRegions().size(), 1u);
}

TEST_F(ChunkReaderEntry, AChangedMapByteRunsTheCompilerOnceIntoTheUserDataFolder)
{
    writeShippedCompanion(kChunk, limboMap(), twoRegionBody());
    std::string changed = limboMap();
    // One extra space between elements changes nothing in the parsed map. It does change the
    // digest, which is enough to make the shipped companion out of date.
    changed.insert(changed.find("<objectgroup"), " ");
    writeMap(kChunk, changed);
    compiler.body = twoRegionBody();

    // The chunk returned by load is a temporary that lives until the end of this statement, long
    // enough for the checks inside the helper.
    expectTwoRegions(*load());
    ASSERT_EQ(compiler.calls.size(), 1u);
    EXPECT_EQ(compiler.calls[0].first, getRootFolder() + "/content/levels/chunks/w0_limbo.tmx");
    EXPECT_EQ(compiler.calls[0].second, userDataPath("content/levels/chunks/w0_limbo.bin"));

    // The user data copy is now current and comes first; the content folder keeps its old file.
    expectTwoRegions(*load());
    EXPECT_EQ(compiler.calls.size(), 1u);
    std::vector<std::string> contentFiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(getRootFolder())) {
        contentFiles.push_back(entry.path().filename().string());
    }
    // Only the shipped file may be there. A second one would mean that the compiler's output went
    // into the content folder.
    EXPECT_EQ(std::count(contentFiles.begin(), contentFiles.end(), "w0_limbo.bin"), 1);
}

TEST_F(ChunkReaderEntry, AMissingCompanionIsCompiledOnceAndThenCurrent)
{
    writeMap(kChunk, limboMap());
    compiler.body = twoRegionBody();
    expectTwoRegions(*load());
    expectTwoRegions(*load());
    EXPECT_EQ(compiler.calls.size(), 1u);
    // The compiled file must not appear next to the map; the second load above found it in the
    // user data folder.
    EXPECT_FALSE(std::filesystem::exists(getRootFolder() + "/content/levels/chunks/w0_limbo.bin"));
}

TEST_F(ChunkReaderEntry, AFailedOrUselessCompilerRunFailsTheLoadNamingTheMapAndTheReason)
{
    struct Case
    {
        const char* what;
        RecordingCompiler::Output output;
        bool succeeds;
        const char* logged;
    };
    // The first case writes a current file but reports failure, so the reported result alone is
    // enough to fail the load. In the other two the compiler reports success, and the companion is
    // checked again after the run: it is missing or still carries a wrong digest.
    const Case cases[] = {
        {"exit status 1 with a current file", RecordingCompiler::Output::Current, false,
         "compiler could not make its companion"},
        {"no output", RecordingCompiler::Output::Nothing, true, "no current companion"},
        {"stale output", RecordingCompiler::Output::Stale, true, "no current companion"},
    };
    writeMap(kChunk, limboMap());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a current file here. Without the removal the next load would use
        // it and never reach the compiler.
        std::filesystem::remove(userDataPath("content/levels/chunks/w0_limbo.bin"));
        compiler.calls.clear();
        compiler.output = c.output;
        compiler.succeeds = c.succeeds;
        compiler.body = twoRegionBody();
        const std::unique_ptr<LevelChunk> chunk = load();
        EXPECT_EQ(compiler.calls.size(), 1u);
        expectFailedLoad(*chunk, c.logged);
        EXPECT_NE(newLogText().find(c.logged), std::string::npos);
    }
}

TEST_F(ChunkReaderEntry, WithoutACompilerAStaleCompanionIsNotUsed)
{
    writeMap(kChunk, limboMap());
    // The digest is made from the map text plus one space, so this companion does not match the
    // map on disk.
    writeShippedCompanion(kChunk, limboMap() + " ", twoRegionBody());
    setChunkCompiler(nullptr);
    expectFailedLoad(*load(), "no compiler");
    EXPECT_NE(newLogText().find("no compiler"), std::string::npos);
}

TEST_F(ChunkReaderEntry, AMapThatCannotBeReadGivesAnEmptyChunkWithoutACompilerRun)
{
    // The null entry stands for no file at all. The others are an empty file, a document cut off
    // inside an attribute, a header without a height and a root element that is no map.
    const char* maps[] = {nullptr, "", "<map width=\"3\" height=\"2\" tilewidth=\"32\" tileheight=\"3",
                          "<map width=\"3\" tilewidth=\"32\" tileheight=\"32\"/>", "<other/>"};
    for (const char* text : maps) {
        SCOPED_TRACE(text == nullptr ? "missing" : text);
        // Removes the map of the previous round, so that the "missing" case and each later text
        // start from an empty content folder.
        std::filesystem::remove_all(getRootFolder() + "/content");
        if (text != nullptr) {
            writeMap(kChunk, text);
        }
        const std::unique_ptr<LevelChunk> chunk = load();
        EXPECT_EQ(chunk->getSize(), Vector2i(0, 0));
        EXPECT_TRUE(chunk->getCells().isEmpty());
        EXPECT_TRUE(chunk->getActivationRegions().empty());
        EXPECT_NE(chunk->getLoadError().find("cannot be read"), std::string::npos) << chunk->getLoadError();
        // Starting at -1 shows that getEdgeRows really writes both values, even for a chunk
        // without cells.
        int32_t left = -1;
        int32_t right = -1;
        chunk->getEdgeRows(left, right);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, 0);
    }
    EXPECT_TRUE(compiler.calls.empty());
    EXPECT_NE(newLogText().find("cannot be read"), std::string::npos);
}

TEST_F(ChunkReaderEntry, ChunkNamesAreRelativePathsOfPlainComponents)
{
    struct Case
    {
        const char* name;
        bool accepted;
    };
    // Letters, digits, spaces and the characters '_', '-' and '.' pass, with '/' between
    // components that are not empty. ".." is refused only as a whole component, so "..a/b.." is
    // fine. The last entry is a letter outside ASCII, written as its two UTF-8 bytes.
    const Case cases[] = {
        {"chunks/w0_limbo", true},
        {"w1_1_a", true},
        {"a b-c.d/e_F9", true},
        {"..a/b..", true},
        {"", false},
        {"/a", false},
        {"a/", false},
        {"a/../b", false},
        {"..", false},
        {"a//b", false},
        {"a;b", false},
        {"a\\b", false},
        {"a\nb", false},
        {"chunks/$x", false},
        {"\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeContentName(c.name), c.accepted) << c.name;
    }
}

TEST_F(ChunkReaderEntry, ARefusedChunkNameIsLoggedAndGivesAnEmptyChunk)
{
    // Names are resolved below content/levels, so "../secret" would lead to this existing map. The
    // empty chunk therefore comes from the refused name and not from a missing file.
    writeRootFile("content/secret.tmx", limboMap());
    const std::unique_ptr<LevelChunk> chunk = load("../secret");
    EXPECT_EQ(chunk->getSize(), Vector2i(0, 0));
    EXPECT_TRUE(compiler.calls.empty());
    EXPECT_NE(newLogText().find("\"../secret\" is refused"), std::string::npos);
    load("a\nforged line");
    // The line break in the name is logged as '?', so one refused name cannot look like two log
    // lines.
    EXPECT_NE(newLogText().find("\"a?forged line\" is refused"), std::string::npos);
}

TEST_F(ChunkReaderEntry, EveryTmxOfTheMapPathBecomesBin)
{
    EXPECT_EQ(getCompanionPath("content/levels/chunks/w0_limbo.tmx"), "content/levels/chunks/w0_limbo.bin");
    // The replacement covers folder names too, not just the extension at the end. It needs the
    // dot: in "a.tmxtmx.tmx" the middle "tmx" stays.
    EXPECT_EQ(getCompanionPath("content/levels/a.tmx.old/b.tmx"), "content/levels/a.bin.old/b.bin");
    EXPECT_EQ(getCompanionPath("content/levels/a.tmxtmx.tmx"), "content/levels/a.bintmx.bin");

    writeMap("a.tmx.old/b", limboMap());
    compiler.body = twoRegionBody();
    expectTwoRegions(*load("a.tmx.old/b"));
    ASSERT_EQ(compiler.calls.size(), 1u);
    EXPECT_EQ(compiler.calls[0].second, userDataPath("content/levels/a.bin.old/b.bin"));
}

TEST_F(ChunkReaderEntry, TheDigestIsComparedOverAllTwentyBytes)
{
    const std::string text = limboMap();
    std::unique_ptr<XMLFile> map = openMap(text);
    Sha1::Digest digest;
    Sha1::digest(text.data(), text.size(), digest);
    struct Case
    {
        const char* what;
        int changedByte;
        size_t length;
        bool current;
    };
    const Case cases[] = {
        {"equal", -1, 24, true},
        {"first byte differs", 0, 24, false},
        {"last byte differs", 19, 24, false},
        {"cut off inside the digest", -1, 19, false},
        {"empty", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(digest.begin(), digest.end());
        // Four bytes after the 20 of the digest, the number 7 in little-endian order, make up the
        // length of 24 and show below where reading stopped.
        bytes.insert(bytes.end(), {7, 0, 0, 0});
        if (c.changedByte >= 0) {
            // Flipping one bit is the smallest possible difference; bytes 0 and 19 are the two
            // ends of the digest.
            bytes[size_t(c.changedByte)] ^= 1;
        }
        bytes.resize(c.length);
        BinaryFile companion(bytes);
        ChunkMapReader reader;
        EXPECT_EQ(reader.isCompiledFileCurrent(companion, *map), c.current);
        if (c.length == 24) {
            // All 20 bytes are read, also after a difference.
            EXPECT_EQ(companion.readInt(), 7);
        }
    }
    BinaryFile companion(std::vector<uint8_t>(digest.begin(), digest.end()));
    // Going to a child that does not exist puts the map into its failed state. Even a matching
    // digest must then not count as current.
    map->gotoChild("missing");
    ChunkMapReader reader;
    EXPECT_FALSE(reader.isCompiledFileCurrent(companion, *map));
}

TEST(ChunkLoadDelay, TheDelayComesFromTheConstantsOfThePlayRole)
{
    DEBUGGING_FAKE_LOAD_TIME = 2;
    DEBUGGING_FAKE_LOAD_TIME_REMOTE_ONLY = 5;
    // The switch that turns off all debugging is still on here, so the times set above have no
    // effect.
    EXPECT_EQ(getFakeLoadMilliseconds(0, false), 0u);
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    EXPECT_EQ(getFakeLoadMilliseconds(0, false), 2000u);
    EXPECT_EQ(getFakeLoadMilliseconds(1, false), 2000u);
    EXPECT_EQ(getFakeLoadMilliseconds(0, true), 2000u);
    // Only 1 together with true takes the REMOTE_ONLY time, 5 seconds as 5000 milliseconds; the
    // other three combinations take the general one.
    EXPECT_EQ(getFakeLoadMilliseconds(1, true), 5000u);
    DEBUGGING_FAKE_LOAD_TIME = -3;
    // A negative time gives 0. The result is unsigned, so a plain conversion would turn -3 seconds
    // into a very long wait.
    EXPECT_EQ(getFakeLoadMilliseconds(0, false), 0u);
    // These are globals shared with other tests in the same process, so they are set back. The
    // checks above are not fatal, which means that these lines are reached even when one fails.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    DEBUGGING_FAKE_LOAD_TIME = 0;
    DEBUGGING_FAKE_LOAD_TIME_REMOTE_ONLY = 0;
}

// recordSleep is a plain function and cannot capture anything, so the steps are collected here.
// Each run has to clear the list first.
std::vector<uint32_t> sleeps;

void recordSleep(uint32_t milliseconds)
{
    sleeps.push_back(milliseconds);
}

TEST(ChunkLoadDelay, TheDelayIsSleptInShortSteps)
{
    sleeps.clear();
    sleepFakeLoad(2000, recordSleep);
    uint32_t total = 0;
    for (uint32_t step : sleeps) {
        EXPECT_LE(step, 50u);
        total += step;
    }
    // The steps must add up exactly: with at most 50 milliseconds each, 2000 takes 40 steps or
    // more. Nothing really sleeps, since recordSleep only notes the length.
    EXPECT_EQ(total, 2000u);
    sleeps.clear();
    sleepFakeLoad(0, recordSleep);
    EXPECT_TRUE(sleeps.empty());
}

} // namespace

namespace {

// The sampler map of the test data, loaded whole: its header, objects of every kind and edge markers,
// with the companion file the compiler writes for it.
TEST_F(ChunkReaderEntry, TheSamplerMapLoadsWhole)
{
    // Binary mode keeps line ends as they are stored, so the copy written below has the same bytes
    // as the test data.
    std::ifstream in(std::string(PIMLOX_TEST_DATA_DIR) + "/levels/sampler.tmx", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // could not be opened gives an empty text, which the next line catches.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    writeMap("chunks/sampler", text);
    // The companion must fit the map's 8 x 6 cells: a split rectangle along the whole of row 3,
    // and 6 * 8 = 48 cell values of -1, so no cell belongs to a region.
    compiler.body = companionBody({{Rectanglei(0, 3, 8, 1)}, {}, {}, {}, {}},
                                  regionSection({}, 6, 8, std::vector<int8_t>(48, -1)));
    const std::unique_ptr<LevelChunk> chunk = load("chunks/sampler");
    EXPECT_EQ(chunk->getSize(), Vector2i(8, 6));
    // Cell (5, 3) lies in the split rectangle of row 3, which shows that the companion's data
    // reached the chunk.
    EXPECT_EQ(chunk->getLocalCell(5, 3).kind, 1);
    int32_t left = 0;
    int32_t right = 0;
    chunk->getEdgeRows(left, right);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 3);
    ASSERT_EQ(chunk->getTriggerRegions().size(), 1u);
    // The two markers and the lever.
    EXPECT_EQ(chunk->getActivationRegions().size(), 3u);
    ASSERT_EQ(chunk->getScriptAreas().size(), 1u);
    EXPECT_EQ(chunk->getScriptAreas()[0].kind, ScriptAreaKind::Shake);
    EXPECT_EQ(chunk->getScriptAreas()[0].cameraPower, 1.5f);
    EXPECT_EQ(chunk->getScriptAreas()[0].area, Rectanglei(0, 0, 3, 2));
    ASSERT_EQ(chunk->getParticleAreas().size(), 1u);
    EXPECT_EQ(chunk->getParticleAreas()[0].gravityEffect, 1.0f);
    EXPECT_EQ(chunk->getParticleAreas()[0].area, Rectanglei(1, 4, 4, 2));
    ASSERT_EQ(chunk->getCameraRegions().size(), 1u);
    EXPECT_TRUE(chunk->getCameraRegions()[0].demoEnd);
    EXPECT_TRUE(chunk->hasCameraRegion("whole"));
    // The holder is a decoration; the tile of the objects tileset marks nothing.
    EXPECT_EQ(chunk->getDecorations().getCount(), 1u);
    EXPECT_TRUE(chunk->getObjectData().empty());
}

} // namespace
