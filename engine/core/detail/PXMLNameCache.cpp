#include "core/detail/PXMLNameCache.h"

#include <cstring>

namespace Ruviv::detail {

uint32_t PXMLNameCache::slotOf(const void* scope, const char* name, size_t length)
{
    // The first and the last eight bytes of the name (all of a shorter one), its length and the
    // scope's address, mixed by multiplication: names differ mostly at their ends.
    uint64_t head = 0;
    uint64_t tail = 0;
    if (length >= 8) {
        std::memcpy(&head, name, 8);
        std::memcpy(&tail, name + length - 8, 8);
    } else {
        for (size_t i = 0; i < length; ++i) {
            head = head << 8 | static_cast<uint8_t>(name[i]);
        }
    }
    uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^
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
    const Entry& entry = entries[slotOf(scope, name, length)];
    if (!entry.used || entry.scope != scope || entry.length != length ||
        std::memcmp(entry.name, name, length) != 0) {
        return false;
    }
    answer = entry.answer;
    return true;
}

void PXMLNameCache::remember(const void* scope, const char* name, size_t length, const void* answer)
{
    if (length > kLongestName) {
        return;
    }
    Entry& entry = entries[slotOf(scope, name, length)];
    entry.scope = scope;
    entry.answer = answer;
    entry.length = static_cast<uint8_t>(length);
    entry.used = true;
    std::memcpy(entry.name, name, length);
}

} // namespace Ruviv::detail
