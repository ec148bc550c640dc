/*
 * Builds the bytes and texts that chunk map tests feed in, and gives each test a game root in a
 * temporary folder. SetUp starts the engine, points the root directory at that folder, clears the
 * user data's content folder, registers the recording compiler and notes the log's length;
 * TearDown undoes the registrations, clears that folder again and stops the engine. The compiler's
 * companion files and the shipped ones share a layout, a digest and then a body, so the digest
 * alone decides whether a companion matches its map.
 */
#include "ChunkMapFixture.h"

#include "SplitFile.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Sha1.h"
#include "Foundation/XMLFile.h"

#include "core/PRuviv.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace LevelsTest {

namespace {

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a log that does not exist yet
    // gives SetUp a start of 0.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string digestOf(const std::string& bytes)
{
    Sha1::Digest digest;
    Sha1::digest(bytes.data(), bytes.size(), digest);
    // The digest stays as raw bytes, not hex text, because it is written as the head of a
    // companion file.
    return std::string(digest.begin(), digest.end());
}

std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::vector<uint8_t> regionSection(const std::vector<RegionRecord>& records, int32_t rowCount,
                                   int32_t columnCount, const std::vector<int8_t>& cellKeys)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(records.size())};
    for (const RegionRecord& record : records) {
        bytes.push_back(static_cast<uint8_t>(record.key));
        bytes.push_back(record.upSide);
    }
    const std::vector<uint8_t> counts = intBytes({rowCount, columnCount});
    bytes.insert(bytes.end(), counts.begin(), counts.end());
    for (int8_t key : cellKeys) {
        bytes.push_back(static_cast<uint8_t>(key));
        // Each cell takes two bytes: the keys 1 and 2 become 01 AB 02 AB.
        bytes.push_back(0xAB);
    }
    return bytes;
}

std::vector<uint8_t> companionBody(const std::vector<std::vector<Rectanglei>>& splitLists,
                                   const std::vector<uint8_t>& regions)
{
    std::vector<uint8_t> bytes = splitFile(splitLists);
    bytes.insert(bytes.end(), regions.begin(), regions.end());
    return bytes;
}

std::string mapText(int32_t width, int32_t height, const std::string& body)
{
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" "
            "width=\""
         << width << "\" height=\"" << height << "\" tilewidth=\"32\" tileheight=\"32\">\n"
         << body << "</map>\n";
    return text.str();
}

ListedLevels::ListedLevels(std::map<std::string, Level> levels) : levels(std::move(levels))
{
    setSaveServices(this);
}

ListedLevels::~ListedLevels()
{
    // Registers null and not what was there before, so the lives of two such lists must not
    // overlap.
    setSaveServices(nullptr);
}

std::string ListedLevels::getLevelNameFromCode(const std::string& code) const
{
    for (const auto& [name, level] : levels) {
        if (level.code == code) {
            return name;
        }
    }
    // An unknown code gives the empty name, which getLevelNumber then turns into 0 for the lists
    // that have no level of that name.
    return std::string();
}

int32_t ListedLevels::getLevelNumber(const std::string& levelName) const
{
    const auto found = levels.find(levelName);
    return found != levels.end() ? found->second.number : 0;
}

int32_t ListedLevels::getLevelNumberFromCode(const std::string& code) const
{
    return getLevelNumber(getLevelNameFromCode(code));
}

std::map<std::string, ListedLevels::Level> demoLevels()
{
    return {{"w1_1.txt", {"11", 1}}, {"w1_2.txt", {"12", 2}}, {"s_1.txt", {"s1", 3}}};
}

bool RecordingCompiler::compile(const std::string& mapPath, const std::string& companionPath)
{
    calls.emplace_back(mapPath, companionPath);
    if (output != Output::Nothing) {
        // The digest is taken from the map on disk at the time of the call. A stale file gets 20
        // bytes in its place, the length of a SHA-1 digest, so its body still begins at the same
        // offset.
        const std::string digest =
            output == Output::Current ? digestOf(readFile(mapPath)) : std::string(20, '\0');
        writeFile(companionPath, digest + asText(body));
    }
    return succeeds;
}

void ChunkMapFixture::SetUp()
{
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    rootFolder = folder.path().string();
    setRootDirectory("file:" + rootFolder);
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(getUserDataDirectory()) / "content", error);
    setChunkCompiler(&compiler);
    logStart = readFile(Log::getInstance().getPath()).size();
}

void ChunkMapFixture::TearDown()
{
    // The compiler is a member of the fixture, so it must be unregistered before the fixture is
    // destroyed.
    setChunkCompiler(nullptr);
    setRootDirectory("");
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(getUserDataDirectory()) / "content", error);
    Ruviv::terminate();
}

void ChunkMapFixture::writeRootFile(const std::string& path, const std::string& bytes) const
{
    writeFile(std::filesystem::path(rootFolder) / path, bytes);
}

void ChunkMapFixture::writeMap(const std::string& chunkName, const std::string& text) const
{
    writeRootFile(getChunkMapPath(chunkName), text);
}

void ChunkMapFixture::writeShippedCompanion(const std::string& chunkName, const std::string& text,
                                            const std::vector<uint8_t>& body) const
{
    std::string path = getChunkMapPath(chunkName);
    // Swaps the last four characters, so the map path must end in a dot and three letters.
    path.replace(path.size() - 4, 4, ".bin");
    // The digest comes from the text passed in, not from the map on disk: a text other than the
    // one given to writeMap makes a companion that does not match.
    writeRootFile(path, digestOf(text) + asText(body));
}

std::unique_ptr<XMLFile> ChunkMapFixture::openMap(const std::string& text) const
{
    writeRootFile("content/levels/opened.tmx", text);
    auto map = std::make_unique<XMLFile>("content/levels/opened.tmx");
    map->gotoChild("map");
    return map;
}

std::string ChunkMapFixture::userDataPath(const std::string& relativePath) const
{
    return getUserDataDirectory() + "/" + relativePath;
}

std::string ChunkMapFixture::newLogText() const
{
    const std::string text = readFile(Log::getInstance().getPath());
    // The comparison also keeps substr from throwing if the log has become shorter than it was in
    // SetUp.
    return logStart < text.size() ? text.substr(logStart) : std::string();
}

} // namespace LevelsTest
