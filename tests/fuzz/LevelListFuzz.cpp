#include "SavesFuzz.h"

#include "Saves/LevelList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// One input: a master list, then after its first zero byte the level file every level of it names
// (written as "w1_1.txt" and "s_1.txt", the files the seeds' lists name). Every listed level is
// found again by its number and, where it has one, by its code.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUpSavesFuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t listSize = split == nullptr ? size : static_cast<size_t>(split - data);
    const uint8_t* level = split == nullptr ? data + size : split + 1;
    size_t levelSize = static_cast<size_t>(data + size - level);
    writeFuzzLevelText("fuzz_list", data, listSize);
    writeFuzzLevelText("w1_1", level, levelSize);
    writeFuzzLevelText("s_1", level, levelSize);
    LevelList levels("fuzz_list");
    for (int32_t kind : {LevelList::kNormal, LevelList::kSecret}) {
        for (int32_t index = 0; index < levels.getLevelCount(kind); ++index) {
            std::string name = levels.getLevelName(kind, index);
            int32_t number = levels.getLevelNumber(kind, index);
            int32_t splitKind = -1;
            int32_t splitIndex = -1;
            levels.splitLevelNumber(number, splitKind, splitIndex);
            if (name.empty() || levels.getLevelName(splitKind, splitIndex) != name ||
                !levels.hasLevel(name)) {
                std::abort();
            }
            levels.getLevelNameFromCode(levels.getLevelCode(kind, index));
            levels.getLevelChunks(name);
        }
    }
    return 0;
}
