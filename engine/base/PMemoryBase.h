#pragma once

#include <cstddef>

namespace Ruviv {

class PFreelistAllocator;

// Base of every engine object: its allocation operators put a 16-byte header in front of the
// object that names the freelist the block came from (null for heap blocks), so an object is freed
// correctly without knowing where it was made. The allocation never throws: it answers null when
// memory runs out, and a new-expression then yields null without running the constructor.
class PMemoryBase
{
public:
    // Bytes in front of every object; keeps the object 16-byte aligned in heap blocks.
    static constexpr size_t kHeaderSize = 16;

    // size + kHeaderSize bytes from the 16-byte-aligned engine heap.
    static void* operator new(size_t size) noexcept;
    // One element of `freelist` (whose element size includes the header); the heap when the
    // freelist is null or its elements are too small for size.
    static void* operator new(size_t size, PFreelistAllocator* freelist) noexcept;
    // Gives the block back to the freelist named in its header, or to the heap.
    static void operator delete(void* object) noexcept;
    // Used only when a constructor run by the freelist form of new does not complete.
    static void operator delete(void* object, PFreelistAllocator* freelist) noexcept;

    static void* operator new[](size_t) = delete;
    static void operator delete[](void*) = delete;

protected:
    PMemoryBase() = default;
    ~PMemoryBase() = default;
};

} // namespace Ruviv
