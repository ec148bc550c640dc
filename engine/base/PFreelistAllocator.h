#pragma once

#include "base/PArray.h"
#include "base/PMutex.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// A pool of fixed-size elements carved from engine-heap blocks: allocation pops the head of a
// free list whose link sits in the first pointer-sized word of each free element, free pushes the
// element back. Blocks return to the heap only through releaseFreeBlocks or destroy. Not
// synchronised: one thread at a time (see PThreadSafeFreelistAllocator).
class PFreelistAllocator
{
public:
    // elementSize is raised to hold the free-list link and rounded up to a multiple of the pointer
    // alignment, so every element stays pointer-aligned. name is a static text for diagnostics
    // (e.g. "PLinkRequests"); the allocator keeps the pointer. No block is allocated yet.
    PFreelistAllocator(size_t elementSize, uint32_t elementsPerBlock, const char* name);
    ~PFreelistAllocator();
    PFreelistAllocator(const PFreelistAllocator&) = delete;
    PFreelistAllocator& operator=(const PFreelistAllocator&) = delete;

    // One element, refilling with a block of elementsPerBlock elements when none is free; null
    // when that block cannot be allocated (the existing elements keep working).
    void* allocate();
    // Gives an element of this allocator back; null is ignored.
    void free(void* element);
    // Adds a block of n elements to the free list; false when n is 0 or the heap is exhausted.
    bool addBlock(uint32_t n);
    // Returns every block whose elements are all free to the heap; the free elements of the other
    // blocks stay allocatable. Elements in use are not touched.
    void releaseFreeBlocks();
    // Frees every block; every element handed out becomes invalid. The allocator stays usable.
    void destroy();

    size_t getElementSize() const { return elementSize; }
    uint32_t getElementsPerBlock() const { return elementsPerBlock; }
    const char* getName() const { return name; }
    // Number of heap blocks currently held.
    uint32_t getBlockCount() const { return blockCount; }

private:
    struct FreeElement
    {
        FreeElement* next;
    };
    struct Block
    {
        char* start;
        uint32_t elementCount;
    };
    FreeElement* head = nullptr;
    size_t elementSize;
    uint32_t elementsPerBlock;
    const char* name;
    // {block start, element count} of every block, in the order the blocks were added (releases
    // reorder them): the first blockCount records. The table grows by doubling, so adding blocks
    // one by one costs time linear in their number.
    PArray<Block> blocks;
    uint32_t blockCount = 0;
};

// A freelist shared between threads: allocate, free, addBlock, releaseFreeBlocks and destroy run
// under the allocator's own PMutex. Any thread.
class PThreadSafeFreelistAllocator : private PFreelistAllocator
{
public:
    PThreadSafeFreelistAllocator(size_t elementSize, uint32_t elementsPerBlock, const char* name)
        : PFreelistAllocator(elementSize, elementsPerBlock, name)
    {
    }

    void* allocate();
    void free(void* element);
    // Frees the n elements of the array (nulls skipped) under one lock.
    void freeMany(void* const* elements, size_t n);
    bool addBlock(uint32_t n);
    void releaseFreeBlocks();
    void destroy();

    using PFreelistAllocator::getElementSize;
    using PFreelistAllocator::getElementsPerBlock;
    using PFreelistAllocator::getName;
    // Taken under the mutex, so the value is a consistent snapshot.
    uint32_t getBlockCount();

private:
    PMutex mutex;
};

// A freelist that counts the elements in use and the highest such count since construction.
// Not synchronised, like PFreelistAllocator.
class PCountingFreelistAllocator : private PFreelistAllocator
{
public:
    PCountingFreelistAllocator(size_t elementSize, uint32_t elementsPerBlock, const char* name)
        : PFreelistAllocator(elementSize, elementsPerBlock, name)
    {
    }

    // Counts only elements actually handed out (a null result changes nothing).
    void* allocate();
    // Null is ignored and not counted.
    void free(void* element);

    using PFreelistAllocator::addBlock;
    using PFreelistAllocator::getBlockCount;
    using PFreelistAllocator::getElementSize;
    using PFreelistAllocator::getElementsPerBlock;
    using PFreelistAllocator::getName;
    using PFreelistAllocator::releaseFreeBlocks;
    // Frees every block; the live count returns to 0 (the peak is kept).
    void destroy();

    uint32_t getLiveCount() const { return liveCount; }
    uint32_t getPeakCount() const { return peakCount; }

private:
    uint32_t liveCount = 0;
    uint32_t peakCount = 0;
};

} // namespace Ruviv
