// levelchunkcompiler MAP -o COMPANION [--root ROOT]: compiles a chunk map's tile layers into its
// companion file (the convention is in README.md beside this file). Exit status 0 when written, 1 when the
// map could not be read or compiled or the file not written, 2 for a wrong command line.
#include "levelchunkcompiler/ChunkCompanion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Far above any map the compiler takes (kMaxMapCells cells of CSV and the objects besides).
constexpr long kMaxMapBytes = 256L << 20;

// A tileset file is a few kilobytes; far more is not one.
constexpr long kMaxTilesetBytes = 4L << 20;

constexpr const char* kUsage =
    "usage: levelchunkcompiler MAP -o COMPANION [--root ROOT]\n"
    "Compiles the \"split\" and \"regions\" tile layers of the chunk map MAP into the\n"
    "companion file COMPANION (written through a temporary file beside it).\n"
    "External tilesets are followed inside ROOT (the game root; by default the\n"
    "map's folder).\n"
    "Exit status: 0 written, 1 the map could not be compiled or the file not written,\n"
    "2 usage.\n";

int fail(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "levelchunkcompiler: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
               long limit = kMaxMapBytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t block[65536];
    size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
        if (bytes.size() + count > size_t(limit)) {
            std::fclose(file);
            error = "larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        bytes.insert(bytes.end(), block, block + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "could not be read";
    }
    return !failed;
}

// Writes the bytes to a fresh temporary file in the companion's folder and renames it over the
// companion, so a reader sees the old file or the whole new one, never a part.
bool writeThroughTemporary(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = std::string("no temporary file beside it: ") + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        written = count > 0;
        done += written ? size_t(count) : 0;
    }
    written = written && fsync(fd) == 0;
    const int savedError = errno;
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    error = std::string("could not be written: ") + std::strerror(written ? errno : savedError);
    unlink(temporary.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string map;
    std::string companion;
    std::string root;
    bool haveCompanion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "-o" && i + 1 < argc && !haveCompanion) {
            companion = argv[++i];
            haveCompanion = true;
        } else if (argument == "--root" && i + 1 < argc && root.empty() && argv[i + 1][0] != '\0') {
            root = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && map.empty()) {
            map = argument;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (map.empty() || companion.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::vector<uint8_t> mapBytes;
    std::string error;
    if (!readWhole(map, mapBytes, error)) {
        return fail(map, error);
    }
    // The map's place inside the root, for its external tilesets: they are read from the root only.
    std::error_code failure;
    const std::filesystem::path mapFile = std::filesystem::weakly_canonical(map, failure);
    const std::filesystem::path rootFolder =
        root.empty() ? mapFile.parent_path() : std::filesystem::weakly_canonical(root, failure);
    const std::filesystem::path inside = mapFile.lexically_relative(rootFolder);
    if (failure || inside.empty() || *inside.begin() == "..") {
        return fail(map, "the map does not lie inside the root " + rootFolder.string());
    }
    LevelChunkCompiler::MapLocation location;
    location.relativePath = inside.generic_string();
    location.readFile = [&rootFolder](const std::string& relativePath, std::string& text) {
        std::vector<uint8_t> content;
        std::string ignored;
        if (!readWhole((rootFolder / relativePath).string(), content, ignored, kMaxTilesetBytes)) {
            return false;
        }
        text.assign(content.begin(), content.end());
        return true;
    };
    std::vector<uint8_t> bytes;
    if (!LevelChunkCompiler::compileChunkMap(mapBytes, bytes, error, &location)) {
        return fail(map, error);
    }
    if (!writeThroughTemporary(companion, bytes, error)) {
        return fail(companion, error);
    }
    return 0;
}
