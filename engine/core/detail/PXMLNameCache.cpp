/*
 * Remembers lookup answers in a fixed table, without allocating. find and remember reduce a name
 * to the same two words, hash them with the scope and length to one slot and touch only that slot,
 * so two names that share a slot displace each other.
 */
#include "core/detail/PXMLNameCache.h"

#include <cstring>

namespace Ruviv::detail {

PXMLNameWords getXMLNameWords(const char* name, size_t length)
{
    PXMLNameWords words;
    // The two reads overlap below 16 bytes: length 10 takes bytes 0 to 7 and 2 to 9, leaving none
    // out.
    if (length >= 8) {
        std::memcpy(&words.head, name, 8);
        std::memcpy(&words.tail, name + length - 8, 8);
    } else if (length >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, name, 4);
        std::memcpy(&last, name + length - 4, 4);
        words.head = first | uint64_t{last} << 32;
    } else if (length > 0) {
        // Length 1 packs its byte three times, length 2 its second byte twice.
        words.head = uint64_t{static_cast<uint8_t>(name[0])} |
                     uint64_t{static_cast<uint8_t>(name[length / 2])} << 8 |
                     uint64_t{static_cast<uint8_t>(name[length - 1])} << 16;
    }
    return words;
}

uint32_t PXMLNameCache::slotOf(const void* scope, const PXMLNameWords& words, size_t length)
{
    uint64_t hash = (words.head * 0x9E3779B97F4A7C15ull) ^ (words.tail * 0xC2B2AE3D27D4EB4Full) ^
                    (reinterpret_cast<uintptr_t>(scope) * 0x165667B19E3779F9ull) ^ length;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(hash >> 56) % kSlots;
}

bool PXMLNameCache::find(const void* scope, const char* name, size_t length, const void*& answer) const
{
    if (length > kLongestName) {
        return false;
    }
    const PXMLNameWords words = getXMLNameWords(name, length);
    const Entry& entry = entries[slotOf(scope, words, length)];
    // Past 16 bytes the words miss the middle (bytes 8 to 11 of a 20-byte name), so the stored
    // text decides.
    if (!entry.used || entry.scope != scope || entry.length != length || entry.words.head != words.head ||
        entry.words.tail != words.tail || (length > 16 && std::memcmp(entry.name, name, length) != 0)) {
        return false;
    }
    answer = entry.answer;
    return true;
}

void PXMLNameCache::remember(const void* scope, const char* name, size_t length, const void* answer)
{
    // Also keeps the copy below within the entry's name array.
    if (length > kLongestName) {
        return;
    }
    const PXMLNameWords words = getXMLNameWords(name, length);
    Entry& entry = entries[slotOf(scope, words, length)];
    entry.scope = scope;
    entry.answer = answer;
    entry.words = words;
    entry.length = static_cast<uint8_t>(length);
    entry.used = true;
    std::memcpy(entry.name, name, length);
}

} // namespace Ruviv::detail
