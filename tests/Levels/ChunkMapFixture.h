#pragma once

#include "Levels/ChunkCompiler.h"

#include "../Foundation/QuietSaveServices.h"

#include "Foundation/Rectangle.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class XMLFile;

namespace LevelsTest {

// One region record of a companion file: its key and its up-side byte.
struct RegionRecord
{
    int8_t key = 0;
    uint8_t upSide = 0;
};

// The region section of a companion file: the count, the records, rowCount, columnCount and one
// cell record per key given (column by column), each followed by its unused byte.
std::vector<uint8_t> regionSection(const std::vector<RegionRecord>& records, int32_t rowCount,
                                   int32_t columnCount, const std::vector<int8_t>& cellKeys);
// Everything of a companion file after its digest: five rectangle lists (kinds 1, 3, 6, 5, 4) and the
// region section.
std::vector<uint8_t> companionBody(const std::vector<std::vector<Rectanglei>>& splitLists,
                                   const std::vector<uint8_t>& regions);
// A Tiled map of width x height cells of 32-pixel tiles whose map element holds body.
std::string mapText(int32_t width, int32_t height, const std::string& body);

// A compiler that records its calls and writes, unless told otherwise, a current companion file: the
// SHA-1 of the map's bytes followed by body.
class RecordingCompiler : public ChunkCompiler
{
public:
    enum class Output { Current, Stale, Nothing };

    bool compile(const std::string& mapPath, const std::string& companionPath) override;

    Output output = Output::Current;
    bool succeeds = true;
    std::vector<uint8_t> body;
    std::vector<std::pair<std::string, std::string>> calls;
};

// A level list of the listed levels by name, each with its code and overall number, registered as the
// save services while it lives; everything else answers nothing.
class ListedLevels final : public FoundationTest::QuietSaveServices
{
public:
    struct Level
    {
        std::string code;
        int32_t number = 0;
    };

    explicit ListedLevels(std::map<std::string, Level> levels);
    ~ListedLevels() override;
    ListedLevels(const ListedLevels&) = delete;
    ListedLevels& operator=(const ListedLevels&) = delete;

    bool hasLevel(const std::string& levelName) const override { return levels.count(levelName) != 0; }
    std::string getLevelNameFromCode(const std::string& code) const override;
    int32_t getLevelNumber(const std::string& levelName) const override;
    int32_t getLevelNumberFromCode(const std::string& code) const override;

private:
    std::map<std::string, Level> levels;
};

// The demo world's level list: "w1_1.txt" (11), "w1_2.txt" (12), then the secret "s_1.txt" (s1).
std::map<std::string, ListedLevels::Level> demoLevels();

// A game root of its own in a fresh folder, an empty companion folder in the user data and a
// registered recording compiler; everything goes again at the end of the test.
class ChunkMapFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to the file at the path relative to the game root, making its folders.
    void writeRootFile(const std::string& path, const std::string& bytes) const;
    // The chunk map of the chunk name, and its companion file in the content folder.
    void writeMap(const std::string& chunkName, const std::string& text) const;
    void writeShippedCompanion(const std::string& chunkName, const std::string& mapText,
                               const std::vector<uint8_t>& body) const;
    // The map text in a file of the root, opened with its "map" element current.
    std::unique_ptr<XMLFile> openMap(const std::string& text) const;
    // The folder of the root on disk and the user data folder's copy of a relative path.
    const std::string& getRootFolder() const { return rootFolder; }
    std::string userDataPath(const std::string& relativePath) const;
    // The log's text written since the test began.
    std::string newLogText() const;

    RecordingCompiler compiler;

private:
    TestSupport::TempDir folder;
    std::string rootFolder;
    size_t logStart = 0;
};

} // namespace LevelsTest
