#include "SavesFuzz.h"

#include "Levels/Level.h"

#include "Presentation/ContentManifest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// One input: a level entry, then after its first zero byte the level file "fuzz_level.txt". Both the
// entry and the file's name expand to chunk names, each put to the chunk-name rule; a file gives at
// most one chunk name per line.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUpSavesFuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t entrySize = split == nullptr ? size : static_cast<size_t>(split - data);
    const uint8_t* file = split == nullptr ? data + size : split + 1;
    const size_t fileSize = static_cast<size_t>(data + size - file);
    writeFuzzLevelText("fuzz_level", file, fileSize);
    const std::string entry(reinterpret_cast<const char*>(data), entrySize);
    for (const std::string& name : Level::expandLevelName(entry)) {
        static_cast<void>(isSafeContentName(name));
    }
    const std::vector<std::string> names = Level::expandLevelName("fuzz_level.txt");
    const size_t lines = size_t(std::count(file, file + fileSize, uint8_t('\n'))) + 1;
    if (names.size() > lines) {
        std::abort();
    }
    for (const std::string& name : names) {
        static_cast<void>(isSafeContentName(name));
    }
    return 0;
}
