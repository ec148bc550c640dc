#include "Foundation/FileDigest.h"

#include "Foundation/RootDirectory.h"

#include "core/PFileStream.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The file-system path of a data file: a relative path inside the root directory's folder.
std::string resolvePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char resolved[Ruviv::PFileStream::kMaximumPathSize];
    if (!Ruviv::PFileStream::buildPath(path.c_str(), getRootDirectory().c_str(), resolved,
                                       sizeof(resolved))) {
        return {};
    }
    return resolved;
}

// No data file the game ships comes near this (the largest, a font, holds 0.7 MB): a longer file
// cannot be one of them, and is not read whole only to learn that.
constexpr size_t kMaxDigestedBytes = size_t{16} << 20;

// Every byte of the file; false when it cannot be opened, a read fails (a folder opens but does not
// read) or it is longer than kMaxDigestedBytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        if (bytes.size() + count > kMaxDigestedBytes) {
            std::fclose(file);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

} // namespace

void sha1OfFile(const std::string& path, Sha1::Digest& digest)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(resolvePath(path), bytes)) {
        digest.fill(0);
        return;
    }
    Sha1::digest(bytes.data(), bytes.size(), digest);
}

bool digestsEqual(const Sha1::Digest* a, const Sha1::Digest* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return *a == *b;
}
