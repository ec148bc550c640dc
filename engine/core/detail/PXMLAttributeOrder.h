#pragma once

#include "core/detail/PXMLNameCache.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// The attribute names of the last start tag of each class the XML reader read, by their position
// in the tag, with the answers their lookups gave (an attribute id and its record). The writer
// gives every tag of a class its attributes in one order, so the name at a position is most often
// the one there in the class's last tag, told by comparing its words alone. Classes share kClasses
// layouts by their address (a class taking a layout clears it); names longer than kLongestName and
// positions from kPositions on are not kept. The answers must not change while the memory is used
// (the registry is fixed during a load). One thread uses it.
class PXMLAttributeOrder
{
public:
    static constexpr uint32_t kClasses = 32;
    static constexpr uint32_t kPositions = 8;
    static constexpr size_t kLongestName = 16;

    // True with the answer (a number and a pointer) remembered for the name at that position of a
    // tag of the class.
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
