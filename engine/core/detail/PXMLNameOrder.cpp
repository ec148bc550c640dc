/*
 * Answers from one entry picked by scope and position, without hashing the name. find accepts it
 * only if scope, length and both words match; remember overwrites that entry and, on a change of
 * scope, first resets the whole layout.
 */
#include "core/detail/PXMLNameOrder.h"

namespace Ruviv::detail {

// Class descriptors lie apart by far more than their alignment: the bits above it pick the layout.
uint32_t PXMLNameOrder::layoutOf(const void* scope)
{
    // Addresses 512 bytes apart share a layout, since 512 >> 4 is 32.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scope) >> 4) % kClasses;
}

bool PXMLNameOrder::find(const void* scope, uint32_t position, const char* name, size_t length,
                         uint32_t& number, const void*& pointer) const
{
    // An empty name would match an unfilled entry, whose length is 0 too.
    if (position >= kPositions || length == 0 || length > kLongestName) {
        return false;
    }
    const Layout& layout = layouts[layoutOf(scope)];
    const Entry& entry = layout.entries[position];
    if (layout.scope != scope || entry.length != length) {
        return false;
    }
    const PXMLNameWords words = getXMLNameWords(name, length);
    if (entry.words.head != words.head || entry.words.tail != words.tail) {
        return false;
    }
    number = entry.number;
    pointer = entry.pointer;
    return true;
}

void PXMLNameOrder::remember(const void* scope, uint32_t position, const char* name, size_t length,
                             uint32_t number, const void* pointer)
{
    if (position >= kPositions || length == 0 || length > kLongestName) {
        return;
    }
    Layout& layout = layouts[layoutOf(scope)];
    if (layout.scope != scope) {
        // Entries carry no scope of their own, so old ones left here would answer for the new
        // scope.
        layout = Layout();
        layout.scope = scope;
    }
    Entry& entry = layout.entries[position];
    entry.words = getXMLNameWords(name, length);
    entry.number = number;
    entry.pointer = pointer;
    entry.length = static_cast<uint8_t>(length);
}

} // namespace Ruviv::detail
