/*
 * Places a header before each object so that delete can find where its block came from. Both forms
 * of new store the freelist, or null for the heap, and delete steps back over the header to read
 * it.
 */
#include "base/PMemoryBase.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"

#include <cstdint>

namespace Ruviv {

namespace {

// The header's first word names the freelist; the rest of the 16 bytes is unused padding.
struct AllocationHeader
{
    PFreelistAllocator* freelist;
};

static_assert(sizeof(AllocationHeader) <= PMemoryBase::kHeaderSize);

void* placeAfterHeader(void* block, PFreelistAllocator* freelist)
{
    if (block == nullptr) {
        return nullptr;
    }
    static_cast<AllocationHeader*>(block)->freelist = freelist;
    return static_cast<char*>(block) + PMemoryBase::kHeaderSize;
}

} // namespace

void* PMemoryBase::operator new(size_t size) noexcept
{
    if (size > SIZE_MAX - kHeaderSize) {
        return nullptr;
    }
    return placeAfterHeader(PMemory::allocate(size + kHeaderSize), nullptr);
}

void* PMemoryBase::operator new(size_t size, PFreelistAllocator* freelist) noexcept
{
    // The element must hold header and object: 40 bytes need an element of at least 56. An
    // exhausted freelist yields null below, without trying the heap.
    if (freelist == nullptr || freelist->getElementSize() < size + kHeaderSize) {
        return operator new(size);
    }
    return placeAfterHeader(freelist->allocate(), freelist);
}

void PMemoryBase::operator delete(void* object) noexcept
{
    if (object == nullptr) {
        return;
    }
    void* block = static_cast<char*>(object) - kHeaderSize;
    // Read before the block is freed, because the freelist's link then overwrites this same word.
    PFreelistAllocator* freelist = static_cast<AllocationHeader*>(block)->freelist;
    if (freelist != nullptr) {
        freelist->free(block);
    } else {
        PMemory::freeAligned(block);
    }
}

void PMemoryBase::operator delete(void* object, PFreelistAllocator*) noexcept
{
    // The header decides, not the argument, since new may have fallen back to the heap.
    operator delete(object);
}

} // namespace Ruviv
