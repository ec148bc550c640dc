#pragma once

#include "base/PArray.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PDatabaseClone;

// The objects a cloned animation network instance binds under other names than the ones its
// animation set was authored with: pairs (authored name, bound name) whose texts lie in one string
// buffer of zero-terminated strings, authored, bound, authored, bound ... Owned by one network
// instance; main thread.
class PAnimCloneRename
{
public:
    struct Pair
    {
        // Byte offsets of the two texts in the string buffer.
        uint32_t authored = 0;
        uint32_t bound = 0;
    };

    PAnimCloneRename() = default;
    PAnimCloneRename(const PAnimCloneRename&) = delete;
    PAnimCloneRename& operator=(const PAnimCloneRename&) = delete;

    // The bound name of the first pair whose authored name equals `name` exactly, else `name`.
    const char* lookup(const char* name) const;
    // Appends a pair (copies of both texts); 1 for a null text, 13 without memory.
    [[nodiscard]] PResult addPair(const char* authored, const char* bound);
    // One pair (source name, clone name) for every object of the clone's source database whose
    // clone got another name. 1 for a clone without databases, 13 without memory.
    [[nodiscard]] PResult setFromClone(const PDatabaseClone& cloner);
    // Replaces the table with the `size` bytes of `buffer`, which must hold at least 2 x
    // `pairCount` zero-terminated strings; 6 when it does not (the table is then empty), 13
    // without memory.
    [[nodiscard]] PResult setFromBuffer(const char* buffer, uint32_t size, uint32_t pairCount);

    uint32_t getPairCount() const { return pairs.getCount(); }
    const char* getAuthoredName(uint32_t i) const { return strings.getData() + pairs.getData()[i].authored; }
    const char* getBoundName(uint32_t i) const { return strings.getData() + pairs.getData()[i].bound; }
    const char* getStringBuffer() const { return strings.getData(); }
    uint32_t getStringBufferSize() const { return strings.getCount(); }
    bool isEmpty() const { return pairs.getCount() == 0; }

private:
    PArray<char> strings;
    PArray<Pair> pairs;
};

} // namespace Ruviv
