#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// The first and the last eight bytes of a name (of a shorter one, the first and the last four, or
// its first, middle and last byte, in the head): with the length they tell names of up to 16 bytes
// apart.
struct PXMLNameWords
{
    uint64_t head = 0;
    uint64_t tail = 0;
};

PXMLNameWords getXMLNameWords(const char* name, size_t length);

// Answers of name lookups the XML reader makes over and over (an element name among the registered
// classes, an attribute name within a class), kept by name and scope in a direct-mapped table: a
// new answer replaces the one in its slot. Names longer than kLongestName are not kept. The
// answers must not change while the cache is used (the registry is fixed during a load). One
// thread uses a cache.
class PXMLNameCache
{
public:
    static constexpr size_t kLongestName = 47;
    static constexpr uint32_t kSlots = 256;

    // True with the answer remembered for the name in that scope.
    [[nodiscard]] bool find(const void* scope, const char* name, size_t length, const void*& answer) const;
    void remember(const void* scope, const char* name, size_t length, const void* answer);

private:
    struct Entry
    {
        const void* scope = nullptr;
        const void* answer = nullptr;
        PXMLNameWords words;
        uint8_t length = 0;
        bool used = false;
        char name[kLongestName] = {};
    };

    static uint32_t slotOf(const void* scope, const PXMLNameWords& words, size_t length);

    Entry entries[kSlots];
};

} // namespace Ruviv::detail
