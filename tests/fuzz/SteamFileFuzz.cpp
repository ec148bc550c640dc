#include "Foundation/SteamFile.h"

#include "steam/Steam.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// One input: its first byte is the number of typed reads (at most 64), the next that many bytes choose
// them, and the rest is stored as a cloud file through the local cloud and read back as a SteamFile.
// Reads never go past the stored bytes, and once the file has failed every read gives its zero value.

namespace {

std::string cloudHome;

void removeCloudHome()
{
    std::error_code error;
    std::filesystem::remove_all(cloudHome, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cloudHome = (std::filesystem::temp_directory_path() / "pimlox-fuzz-cloud-XXXXXX").string();
    if (mkdtemp(cloudHome.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeCloudHome);
    setenv("XDG_DATA_HOME", cloudHome.c_str(), 1);
    setenv("PIMLOX_STEAM_QUOTA", "1073741824", 1);
    return 0;
}

namespace {

// Runs one typed read; the size of what it consumed at most (strings: their length).
size_t readOne(SteamFile& file, uint8_t choice)
{
    switch (choice % 9) {
    case 0:
        return file.readString().size();
    case 1:
        return file.readShortString().size();
    case 2:
        return file.readInt() != 0 ? 4 : 0;
    case 3:
        return file.readFloat() != 0.0f ? 4 : 0;
    case 4:
        return file.readBool() ? 1 : 0;
    case 5:
        return file.readChar() != 0 ? 1 : 0;
    case 6:
        return file.readShort() != 0 ? 2 : 0;
    case 7:
        return file.readVector2() == Vector2() ? 0 : 8;
    default:
        return file.readVector2i() == Vector2i() ? 0 : 8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t reads = std::min<size_t>({data[0], 64, size - 1});
    const uint8_t* choices = data + 1;
    const uint8_t* content = choices + reads;
    size_t contentSize = size - 1 - reads;
    if (!SteamRemoteStorage()->FileWrite("fuzz.sav", content, static_cast<int32_t>(contentSize))) {
        std::abort();
    }
    SteamFile file("fuzz.sav", FileMode::Read);
    for (size_t i = 0; i < reads; ++i) {
        bool failedBefore = file.hasFailed();
        size_t consumed = readOne(file, choices[i]);
        if (consumed > contentSize || (failedBefore && consumed != 0)) {
            std::abort();
        }
    }
    return 0;
}
