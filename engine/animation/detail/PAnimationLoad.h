#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PClassDescriptor;
class PParser;

namespace detail {

// A copy of `text` from PMemory (freed with PMemory::freeAligned); null without memory.
char* copyText(const char* text);

// Checks that the parser stands on a child element of class `child` inside the element of the
// object `owner` of class `className`: 0, or 6 after one line of diagnostics.
[[nodiscard]] PResult expectChild(PParser& parser, const PClassDescriptor* child, const char* className,
                                  const char* owner);
// Steps from a child's start over its end to whatever follows: 0, the parser's failure, or 6 when
// the data ends inside the element.
[[nodiscard]] PResult stepPastChild(PParser& parser);

// Counts read from files are not trusted for allocations: an array loaded from `declared`
// children grows as the children actually arrive. The count to resize to when child `index` finds
// the array full.
uint32_t grownLoadCount(uint32_t index, uint32_t declared);

} // namespace detail

} // namespace Ruviv
