#pragma once

#include <cstddef>

namespace Ruviv {

// The text store of one parse: every attribute text and element name of a document tree. Blocks of
// kBlockSize bytes are filled one after the other without alignment; a text longer than a block
// gets a block of its own. Process-wide; used only under the COLLADA parse lock, one parse at a
// time, and emptied when the parse is over.
class daeStringPool
{
public:
    static constexpr size_t kBlockSize = 10240;

    // Starts filling from nothing, keeping the blocks of the last parse until freeAll.
    static void reset();
    // n bytes of space, or null when memory runs out.
    static void* allocate(size_t n);
    // A copy of the text with its terminator; null for a null or empty text or without memory.
    static const char* copyString(const char* text);
    // A terminated copy of n bytes; null for n = 0 or without memory.
    static const char* copyString(const char* text, size_t n);
    // Frees every block.
    static void freeAll();
};

} // namespace Ruviv
