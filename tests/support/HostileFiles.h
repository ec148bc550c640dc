#pragma once

#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A path a loader is given that holds no readable database: what it is, its name in the folder,
// and the bytes it really takes on disk (a sparse file takes next to none).
struct HostileFile
{
    std::string what;
    std::string name;
    uint64_t diskBytes = 0;
};

// Makes the hostile files in `folder`: a folder, a missing path, an empty file, 2 GB sparse files
// (made by ftruncate, so no disk is used) of zeros and with a binary header claiming the most
// classes and attributes that fit the length it states, a binary header whose counts claim more
// than the file holds, and one whose length field claims more bytes than follow it.
std::vector<HostileFile> makeHostileFiles(const TempDir& folder);

// What may count towards a loader's peak memory on top of a file's disk size.
constexpr uint64_t kHostileLoadMemoryAllowance = uint64_t{64} << 20;

} // namespace TestSupport
