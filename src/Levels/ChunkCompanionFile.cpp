/*
 * Finds the companion file that belongs to a chunk map and reads the chunk's split geometry and
 * regions from it. A companion counts as current only when it starts with the SHA-1 digest of the
 * map's bytes; openCompanionFile tries the user data folder, then the game's root, and at last has
 * the compiler make one. The check reads the digest off the stream, so the file is handed back
 * standing at the data behind it. The read methods go on from wherever the stream stands, so they
 * must run in the order the data was written.
 */
#include "Levels/ChunkCompanionFile.h"

#include "Levels/ChunkCompiler.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/XMLFile.h"

#include "core/PFileStream.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr char kMapExtension[] = ".tmx";
constexpr char kCompanionExtension[] = ".bin";
// Holds for both extensions, so replacing one by the other keeps the path's length and every later
// position in it.
constexpr size_t kExtensionLength = 4;
// Bytes of one region record and of one cell record.
constexpr size_t kRecordBytes = 2;
constexpr int8_t kNoRegionKey = -1;
// The largest companion file read: a chunk's rectangles, regions and region grid take tens of
// kilobytes; a larger file is damaged and is made again instead of read.
constexpr uintmax_t kMaxCompanionBytes = uintmax_t{4} << 20;

// The file-system path of a file of the game's root directory, for the compiler's process.
std::string toFileSystemPath(const std::string& path)
{
    // When the path cannot be built, the caller gets the relative path back unchanged.
    char resolved[Ruviv::PFileStream::kMaximumPathSize];
    if (!Ruviv::PFileStream::buildPath(path.c_str(), getRootDirectory().c_str(), resolved,
                                       sizeof(resolved))) {
        return path;
    }
    return resolved;
}

} // namespace

std::string getCompanionPath(const std::string& mapPath)
{
    std::string path = mapPath;
    // Goes on behind each replacement, so "a.tmx/b.tmx" becomes "a.bin/b.bin". A path without the
    // extension comes back as it was.
    for (size_t at = path.find(kMapExtension); at != std::string::npos;
         at = path.find(kMapExtension, at + kExtensionLength)) {
        path.replace(at, kExtensionLength, kCompanionExtension);
    }
    return path;
}

bool ChunkMapReader::isCompiledFileCurrent(BinaryFile& companion, XMLFile& map)
{
    if (companion.hasFailed() || map.hasFailed()) {
        return false;
    }
    // A file that is missing or shorter than a digest cannot match; the map's digest is not computed
    // for it.
    if (companion.bytesLeft() < Sha1::kDigestSize) {
        return false;
    }
    const Sha1::Digest digest = map.getSha1();
    bool equal = true;
    for (uint8_t expected : digest) {
        // The read stands before "&& equal" so that it happens for every byte, even after a
        // mismatch; in the other order the first difference would stop the reading in the middle
        // of the digest.
        equal = static_cast<uint8_t>(companion.readChar()) == expected && equal;
    }
    return equal;
}

std::unique_ptr<BinaryFile> ChunkMapReader::openCurrentCompanion(XMLFile& map, const std::string& companionPath,
                                                                 const std::string& directory)
{
    // This full path serves the size check and the log only; BinaryFile takes the relative path
    // and the directory and resolves them itself.
    const std::string path =
        directory.empty() ? toFileSystemPath(companionPath) : (std::filesystem::path(directory) / companionPath).string();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        // The user data folder holds no companion until the compiler first makes one; the game's
        // root ships one beside every map.
        if (directory.empty()) {
            Log::write("Chunk map " + mapPath + ": the companion file " + path + " is missing");
        }
        return nullptr;
    }
    // The size is checked before the file is opened, so an oversized file costs neither a read nor
    // a digest of the map.
    if (size > kMaxCompanionBytes) {
        Log::write("Chunk map " + mapPath + ": the companion file " + path + " is " + std::to_string(size) +
                   " bytes, more than a companion may hold; it is not read");
        return nullptr;
    }
    auto companion = std::make_unique<BinaryFile>(companionPath, FileMode::Read, directory);
    if (isCompiledFileCurrent(*companion, map)) {
        return companion;
    }
    Log::write("Chunk map " + mapPath + ": the companion file " + path +
               " is damaged or was made from another map; it is not read");
    return nullptr;
}

std::unique_ptr<BinaryFile> ChunkMapReader::openCompanionFile(XMLFile& map, std::string& failure)
{
    if (map.hasFailed()) {
        // No companion can match a map that cannot be read, so the compiler is not started for it.
        failure = "the map cannot be read";
        return nullptr;
    }
    const std::string companionPath = getCompanionPath(mapPath);
    const std::string userFolder = getUserDataDirectory();
    // An empty folder name would make openCurrentCompanion look in the game's root, so the user
    // folder is tried only when there is one.
    if (!userFolder.empty()) {
        if (auto compiled = openCurrentCompanion(map, companionPath, userFolder)) {
            return compiled;
        }
    }
    if (auto shipped = openCurrentCompanion(map, companionPath, std::string())) {
        return shipped;
    }
    ChunkCompiler* compiler = getChunkCompiler();
    // The compiler writes to the user folder only, so both are needed. When both are lacking, the
    // message names the compiler.
    if (userFolder.empty() || compiler == nullptr) {
        failure = std::string("it has no current companion file and ") +
                  (compiler == nullptr ? "no compiler" : "no user data folder") + " to make one";
        return nullptr;
    }
    // The companion keeps the map's relative path, which may contain folders that do not exist in
    // the user folder yet.
    const std::filesystem::path output = std::filesystem::path(userFolder) / companionPath;
    std::error_code error;
    std::filesystem::create_directories(output.parent_path(), error);
    if (!compiler->compile(toFileSystemPath(mapPath), output.string())) {
        failure = "the level-chunk compiler could not make its companion file (see the log)";
        return nullptr;
    }
    auto compiled = std::make_unique<BinaryFile>(companionPath, FileMode::Read, userFolder);
    // The compiler's success report is not enough: the new file must carry this map's digest like
    // any other companion.
    if (!isCompiledFileCurrent(*compiled, map)) {
        failure = "the level-chunk compiler left no current companion file for it";
        return nullptr;
    }
    return compiled;
}

std::string ChunkMapReader::companionSource() const
{
    return "Chunk " + chunk->getName() + " (companion file " + getCompanionPath(mapPath) + ")";
}

void ChunkMapReader::readSplitGeometry(BaseFile& companion)
{
    chunk->loadSplitGeometry(companion, companionSource());
}

void ChunkMapReader::readRegions(BaseFile& companion)
{
    const int32_t regionCount = companion.readChar();
    // Checked before anything is allocated or added to the chunk: 10 records need 20 bytes, so
    // with 19 left the chunk gets no regions at all. Nothing after the count is read then.
    if (regionCount < 0 || static_cast<size_t>(regionCount) * kRecordBytes > companion.bytesLeft()) {
        Log::write(companionSource() + ": the region count " + std::to_string(regionCount) +
                   " does not fit the companion file; the chunk has no regions");
        return;
    }
    std::vector<ChunkRegionGrid*> created;
    // The region of each key; null for a key no record names.
    std::vector<ChunkRegionGrid*> byKey(static_cast<size_t>(regionCount), nullptr);
    int32_t ignoredKeys = 0;
    for (int32_t i = 0; i < regionCount; ++i) {
        // Both bytes of the record are read even when the chunk gives no region, since skipping
        // them would shift every later record.
        ChunkRegionGrid* region = chunk->addRegion();
        const int32_t key = companion.readChar();
        const bool upSide = static_cast<uint8_t>(companion.readChar()) != 0;
        if (region == nullptr) {
            continue;
        }
        created.push_back(region);
        region->setKind(upSide ? ChunkRegionGrid::kUp : ChunkRegionGrid::kDown);
        // The first record with a key keeps it. With keys 0, 0 and 2 the second region stays in
        // the chunk without cells, and key 1 stays null, so cells that name it are counted as
        // ignored.
        if (key >= 0 && key < regionCount && byKey[static_cast<size_t>(key)] == nullptr) {
            byKey[static_cast<size_t>(key)] = region;
        } else {
            ++ignoredKeys;
        }
    }
    const int32_t rowCount = companion.readInt();
    const int32_t columnCount = companion.readInt();
    const Vector2i& size = chunk->getSize();
    // The grid must match the chunk exactly, which also keeps every x and y given to markCell
    // inside the chunk.
    if (rowCount != size.y || columnCount != size.x) {
        Log::write(companionSource() + ": the region grid of " + std::to_string(columnCount) +
                   " x " + std::to_string(rowCount) + " cells does not match the chunk's " +
                   std::to_string(size.x) + " x " + std::to_string(size.y) + "; its regions have no cells");
    } else if (static_cast<size_t>(rowCount) * static_cast<size_t>(columnCount) * kRecordBytes >
               companion.bytesLeft()) {
        Log::write(companionSource() + ": the region grid is cut off; its regions have no cells");
    } else {
        int32_t ignoredCells = 0;
        // The file holds the cells column by column, so the second record is cell (0, 1), not (1,
        // 0); swapping the loops would transpose the regions.
        for (int32_t x = 0; x < columnCount; ++x) {
            for (int32_t y = 0; y < rowCount; ++y) {
                const int32_t key = companion.readChar();
                // The record's second byte is not used here but must be read to reach the next
                // cell.
                companion.readChar();
                if (key == kNoRegionKey) {
                    continue;
                }
                if (key >= 0 && key < regionCount && byKey[static_cast<size_t>(key)] != nullptr) {
                    byKey[static_cast<size_t>(key)]->markCell(x, y);
                } else {
                    ++ignoredCells;
                }
            }
        }
        if (ignoredCells > 0) {
            Log::write(companionSource() + ": " + std::to_string(ignoredCells) +
                       " cells name a region key the table lacks; they are left without a region");
        }
    }
    if (ignoredKeys > 0) {
        Log::write(
            companionSource() + ": " + std::to_string(ignoredKeys) +
            " region records carry a key outside the table or a repeated one; their regions get no cells");
    }
    // Runs only after all cells are marked, and also for regions that got none because the grid
    // was refused.
    for (ChunkRegionGrid* region : created) {
        region->mergeCells();
    }
}
