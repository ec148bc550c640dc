#include "core/detail/PXMLNameCache.h"

#include <cstring>

namespace Ruviv::detail {

uint32_t PXMLNameCache::slotOf(const void* scope, const char* name, size_t length)
{
    // FNV-1a over the name, mixed with the scope's address.
    uint64_t hash = 14695981039346656037ull ^ reinterpret_cast<uintptr_t>(scope);
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<uint8_t>(name[i])) * 1099511628211ull;
    }
    return static_cast<uint32_t>(hash ^ hash >> 32) % kSlots;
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
