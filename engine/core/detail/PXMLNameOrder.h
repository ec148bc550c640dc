#pragma once

#include "core/detail/PXMLNameCache.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// Names the XML reader meets in the same order over and over, by the scope and the position they
// stand at, with the answers their lookups gave (a number and a pointer): the attribute names of a
// class's start tags by their position in the tag, and the element name of the start tag after one
// of a class. The writer gives every tag of a class its attributes in one order and writes the
// elements of a kind of object alike, so the name at a place is most often the one there last
// time, told by comparing its words alone. Scopes share kClasses layouts by their address (a scope
// taking a layout clears it); names longer than kLongestName and positions from kPositions on are
// not kept. The answers must not change while the memory is used (the registry is fixed during a
// load). One thread uses it.
class PXMLNameOrder
{
public:
    static constexpr uint32_t kClasses = 32;
    static constexpr uint32_t kPositions = 8;
    static constexpr size_t kLongestName = 16;

    // True with the answer remembered for the name at that position in that scope.
    [[nodiscard]] bool find(const void* scope, uint32_t position, const char* name, size_t length,
                            uint32_t& number, const void*& pointer) const;
    void remember(const void* scope, uint32_t position, const char* name, size_t length, uint32_t number,
                  const void* pointer);

private:
    struct Entry
    {
        PXMLNameWords words;
        const void* pointer = nullptr;
        uint32_t number = 0;
        // 0 for an entry that holds no name.
        uint8_t length = 0;
    };
    struct Layout
    {
        const void* scope = nullptr;
        Entry entries[kPositions];
    };

    static uint32_t layoutOf(const void* scope);

    Layout layouts[kClasses];
};

} // namespace Ruviv::detail
