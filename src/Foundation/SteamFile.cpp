#include "Foundation/SteamFile.h"

#include "steam/Steam.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The local file's read buffer: a relative path in the game's root directory, as the game names its
// files; an absolute one (a save in the user data folder) where it is.
std::vector<uint8_t> readLocalFile(const std::string& localPath)
{
    std::filesystem::path path(localPath);
    if (path.is_absolute()) {
        return BinaryFile(path.filename().string(), FileMode::Read, path.parent_path().string()).copyData();
    }
    return BinaryFile(localPath, FileMode::Read, std::string()).copyData();
}

} // namespace

SteamFile::SteamFile(const std::string& name, FileMode mode) : BinaryFile(std::string(), mode, std::string())
{
    if (mode != FileMode::Read) {
        return;
    }
    int32_t size = SteamRemoteStorage()->GetFileSize(name.c_str());
    if (size <= 0 || static_cast<size_t>(size) > kMaxFileSize) {
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    // Only the bytes the read delivered are data: a file that shrank meanwhile must not be decoded
    // from bytes it never held.
    int32_t count = SteamRemoteStorage()->FileRead(name.c_str(), buffer.data(), size);
    if (count <= 0) {
        return;
    }
    buffer.resize(static_cast<size_t>(count));
    setReadBuffer(std::move(buffer), static_cast<size_t>(count));
}

bool SteamFile::exists(const std::string& name)
{
    return SteamRemoteStorage()->FileExists(name.c_str());
}

size_t SteamFile::size(const std::string& name)
{
    const int32_t size = SteamRemoteStorage()->GetFileSize(name.c_str());
    return size > 0 ? static_cast<size_t>(size) : 0;
}

bool SteamFile::upload(const std::string& localPath, const std::string& cloudName)
{
    std::vector<uint8_t> copy = readLocalFile(localPath);
    // A file that could not be opened leaves no buffer and an empty one only the appended zero byte:
    // neither may replace the cloud copy.
    if (copy.size() <= 1) {
        return false;
    }
    // The cloud takes the file's own bytes, not the zero byte the read buffer ends in.
    copy.pop_back();
    return uploadBytes(copy, cloudName);
}

bool SteamFile::uploadBytes(const std::vector<uint8_t>& bytes, const std::string& cloudName)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    return SteamRemoteStorage()->FileWrite(cloudName.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
}
