/*
 * Builds and searches a table that maps authored object names to the names their clones got. The
 * texts lie back to back in one character array and a pair holds two offsets into it. The table is
 * filled either from a finished database clone, through addPair, or from a stored string buffer in
 * one go.
 */
#include "animation/PAnimCloneRename.h"

#include "core/PDatabase.h"
#include "core/PDatabaseClone.h"
#include "core/PDatabaseIterator.h"
#include "core/PObject.h"

#include <cstring>

namespace Ruviv {

// A linear search in which the first match wins. The result points either into the table's own
// buffer, where the next change to the table can invalidate it, or to the caller's text.
const char* PAnimCloneRename::lookup(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < pairs.getCount(); ++i) {
        if (std::strcmp(getAuthoredName(i), name) == 0) {
            return getBoundName(i);
        }
    }
    return name;
}

// Offsets are stored instead of pointers because the buffer can move when it grows. Adding "arm"
// and "arm1" to an empty table takes 4 + 5 bytes and stores the offsets 0 and 4. Neither text may
// lie in this table's own buffer, as both are read after the resize.
PResult PAnimCloneRename::addPair(const char* authored, const char* bound)
{
    if (authored == nullptr || bound == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const size_t authoredSize = std::strlen(authored) + 1;
    const size_t boundSize = std::strlen(bound) + 1;
    // Held in 64 bits so that the sum below is compared with the 32-bit limit before it can wrap.
    const uint64_t oldSize = strings.getCount();
    if (oldSize + authoredSize + boundSize > UINT32_MAX) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    const uint32_t pairCount = pairs.getCount();
    if (strings.setCount(static_cast<uint32_t>(oldSize + authoredSize + boundSize)) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    if (pairs.setCount(pairCount + 1) != PE_RESULT_NO_ERROR) {
        // Takes back the bytes just added, so a failed call leaves the table as it was.
        strings.truncate(static_cast<uint32_t>(oldSize));
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(strings.getData() + oldSize, authored, authoredSize);
    std::memcpy(strings.getData() + oldSize + authoredSize, bound, boundSize);
    pairs.getData()[pairCount] = {static_cast<uint32_t>(oldSize),
                                  static_cast<uint32_t>(oldSize + authoredSize)};
    return PE_RESULT_NO_ERROR;
}

// Pairs are appended to those already there, and a failure keeps the ones added up to then.
PResult PAnimCloneRename::setFromClone(const PDatabaseClone& cloner)
{
    if (cloner.getSourceDatabase() == nullptr || cloner.getTargetDatabase() == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (PDatabaseListableIterator<PObject> it(cloner.getSourceDatabase()); it.isValid(); it.next()) {
        const PObject* source = it.getCurrent();
        const PObject* clone = cloner.findClone(source);
        // Objects without a clone, without a name or with an unchanged name need no pair, because
        // lookup returns an unknown name as it is.
        if (clone == nullptr || source->getName() == nullptr || clone->getName() == nullptr ||
            std::strcmp(source->getName(), clone->getName()) == 0) {
            continue;
        }
        const PResult result = addPair(source->getName(), clone->getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimCloneRename::setFromBuffer(const char* buffer, uint32_t size, uint32_t pairCount)
{
    (void)strings.setCount(0);
    (void)pairs.setCount(0);
    if (pairCount == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // Every pair needs two terminators, so a count the buffer cannot hold is refused before any
    // allocation is sized by it.
    if (buffer == nullptr || uint64_t(pairCount) * 2 > size) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (strings.setCount(size) != PE_RESULT_NO_ERROR || pairs.setCount(pairCount) != PE_RESULT_NO_ERROR) {
        (void)strings.setCount(0);
        (void)pairs.setCount(0);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(strings.getData(), buffer, size);
    uint32_t offset = 0;
    // Walks the strings in turn, even ones being authored names and odd ones bound names. The
    // bytes "a", 0, "b", 0 with one pair give the offsets 0 and 2. The doubled count cannot wrap,
    // since it was checked against size above.
    for (uint32_t i = 0; i < pairCount * 2; ++i) {
        // After a terminator in the last byte, offset equals size; a further string is then
        // missing, and nothing past the end is searched.
        const void* end = offset < size ? std::memchr(strings.getData() + offset, 0, size - offset) : nullptr;
        if (end == nullptr) {
            (void)strings.setCount(0);
            (void)pairs.setCount(0);
            return PE_RESULT_CORRUPT_DATA;
        }
        (i % 2 == 0 ? pairs.getData()[i / 2].authored : pairs.getData()[i / 2].bound) = offset;
        offset = static_cast<uint32_t>(static_cast<const char*>(end) - strings.getData()) + 1;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
