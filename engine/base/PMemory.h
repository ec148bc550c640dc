#pragma once

#include <cstddef>

namespace Ruviv {

// The engine heap: aligned blocks over malloc, the base every engine allocator takes memory from.
// Any thread.
class PMemory
{
public:
    // Default alignment of allocate.
    static constexpr size_t kDefaultAlignment = 16;

    // A block of n bytes aligned to 16; null when the heap is exhausted. Free with freeAligned.
    static void* allocate(size_t n) { return allocateAligned(n, kDefaultAlignment); }
    // A block of n bytes aligned to alignment (a power of two; values below 8 are raised to 8);
    // null when the heap is exhausted or the size overflows. Free with freeAligned.
    static void* allocateAligned(size_t n, size_t alignment);
    // Frees a block of allocate or allocateAligned; null is ignored.
    static void freeAligned(void* p);
};

} // namespace Ruviv
