// The program's global allocation functions: the usual heap blocks, each one counted, so that a
// script's report can say how many blocks a stretch of frames allocated.
#include "framework/FWHeapCount.h"

#include <cstdlib>
#include <new>

namespace {

// Returns null on failure and leaves it to the calling operator to throw or pass the null on. The
// request is counted before malloc runs, so a failed one counts too.
void* allocate(std::size_t size)
{
    Ruviv::countHeapAllocation();
    // malloc(0) may return null, which operator new would take for exhausted memory, so an empty
    // request asks for one byte.
    return std::malloc(size != 0 ? size : 1);
}

// Rounds the size up to whole multiples of the alignment: 20 bytes at alignment 16 give 35 / 16 *
// 16 = 32. A size of 0 takes one full alignment unit.
void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    Ruviv::countHeapAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a size that is a multiple of the alignment.
    const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
    // Near the top of size_t the sum wraps round and the rounded size comes out smaller than the
    // request; that is reported as a failed allocation instead of returning a block that is too
    // short.
    return rounded < size ? nullptr : std::aligned_alloc(align, rounded);
}

// Made before main: counting starts with the first block.
[[maybe_unused]] const bool counting = (Ruviv::setHeapCounted(), true);

} // namespace

void* operator new(std::size_t size)
{
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size)
{
    // Forwards to the single-object form, which counts the block, so an array is counted once.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Null goes straight to the caller, since this form must not throw.
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* block = allocateAligned(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

// Blocks from malloc and from aligned_alloc are both released with free, so every delete form
// below has the same body. Freeing does not touch the count, which covers allocations only.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

// The language calls the nothrow forms of delete when a constructor throws after the matching
// nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
