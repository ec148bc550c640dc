/*
 * Hands out fixed-size elements from heap blocks through one free list threaded through the
 * elements themselves. allocate pops the list head and calls addBlock when the list is empty;
 * addBlock chains a new block's elements onto the list and records the block in a table.
 * releaseFreeBlocks uses that table to sort the free elements back to their blocks and frees the
 * blocks that are wholly free. The thread-safe class runs these methods under a mutex, and the
 * counting class tracks live and peak use.
 */
#include "base/PFreelistAllocator.h"

#include "base/PMemory.h"
#include "base/PPrint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Ruviv {

namespace {

// On a 64-bit target 3 becomes 8, and 20 becomes (20 + 7) & ~7 = 24.
size_t roundElementSize(size_t elementSize)
{
    constexpr size_t kLinkAlignment = alignof(void*);
    if (elementSize < sizeof(void*)) {
        elementSize = sizeof(void*);
    }
    return (elementSize + kLinkAlignment - 1) & ~(kLinkAlignment - 1);
}

} // namespace

PFreelistAllocator::PFreelistAllocator(size_t elementSize, uint32_t elementsPerBlock, const char* name)
    : elementSize(roundElementSize(elementSize)), elementsPerBlock(elementsPerBlock), name(name)
{
}

PFreelistAllocator::~PFreelistAllocator()
{
    destroy();
}

void* PFreelistAllocator::allocate()
{
    // After a successful addBlock head is the new block's first element, so the pop below needs no
    // second test.
    if (head == nullptr && !addBlock(elementsPerBlock)) {
        return nullptr;
    }
    FreeElement* element = head;
    head = element->next;
    return element;
}

void PFreelistAllocator::free(void* element)
{
    if (element == nullptr) {
        return;
    }
    FreeElement* freed = static_cast<FreeElement*>(element);
    // The link overwrites the element's first word. The element freed last is the first one handed
    // out again.
    freed->next = head;
    head = freed;
}

bool PFreelistAllocator::addBlock(uint32_t n)
{
    const uint32_t count = blockCount;
    // n is tested first because the next test divides by it; that one keeps elementSize * n from
    // wrapping to a block too small for its elements.
    if (n == 0 || elementSize > SIZE_MAX / n || count == UINT32_MAX) {
        return false;
    }
    // The table's length is its capacity and blockCount the used part, growing 8, 16, 32 and so
    // on. Growing it before the block is allocated means a failure here leaves no block without a
    // record.
    if (count == blocks.getCount()) {
        const uint32_t capacity = count < 8 ? 8 : (count > UINT32_MAX / 2 ? UINT32_MAX : count * 2);
        if (blocks.setCount(capacity) != PE_RESULT_NO_ERROR) {
            return false;
        }
    }
    char* start = static_cast<char*>(PMemory::allocate(elementSize * n));
    if (start == nullptr) {
        return false;
    }
    blocks.getData()[count] = Block{start, n};
    blockCount = count + 1;
    // Chained in address order; the last element leads on to the elements already free.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        reinterpret_cast<FreeElement*>(start + i * elementSize)->next =
            reinterpret_cast<FreeElement*>(start + (i + 1) * elementSize);
    }
    reinterpret_cast<FreeElement*>(start + (n - 1) * elementSize)->next = head;
    head = reinterpret_cast<FreeElement*>(start);
    return true;
}

void PFreelistAllocator::releaseFreeBlocks()
{
    const uint32_t count = blockCount;
    if (count == 0) {
        return;
    }
    // The free elements of each block, gathered in free-list order.
    struct BlockState
    {
        FreeElement* first;
        FreeElement* last;
        uint32_t freeCount;
    };
    // One allocation holds both arrays, the states first because they need the stricter alignment.
    // If it fails, the list and the blocks are still untouched.
    void* scratch = PMemory::allocate((sizeof(BlockState) + sizeof(uint32_t)) * count);
    if (scratch == nullptr) {
        return;
    }
    BlockState* states = static_cast<BlockState*>(scratch);
    uint32_t* byAddress = reinterpret_cast<uint32_t*>(states + count);
    for (uint32_t i = 0; i < count; ++i) {
        states[i] = BlockState{nullptr, nullptr, 0};
        byAddress[i] = i;
    }
    Block* table = blocks.getData();
    auto startOf = [table](uint32_t i) { return reinterpret_cast<uintptr_t>(table[i].start); };
    std::sort(byAddress, byAddress + count, [&](uint32_t a, uint32_t b) { return startOf(a) < startOf(b); });

    // Elements that lie in no block (handed in by mistake) go back to the list untouched.
    FreeElement* strays = nullptr;
    for (FreeElement* element = head; element != nullptr;) {
        FreeElement* next = element->next;
        uintptr_t address = reinterpret_cast<uintptr_t>(element);
        // Finds the first block that starts above the element; the one before it is the only
        // candidate. With starts 1000, 2000 and 3000, address 2040 picks the block at 2000, and
        // its offset 40 is then checked against that block's size.
        const uint32_t* above = std::upper_bound(byAddress, byAddress + count, address,
                                                 [&](uintptr_t a, uint32_t i) { return a < startOf(i); });
        uint32_t index = above == byAddress ? count : *(above - 1);
        if (index == count || address - startOf(index) >= table[index].elementCount * elementSize) {
            RUVIV_ASSERT(false, "%s: free element %p belongs to no block", name, static_cast<void*>(element));
            element->next = strays;
            strays = element;
        } else {
            BlockState& state = states[index];
            element->next = nullptr;
            if (state.last != nullptr) {
                state.last->next = element;
            } else {
                state.first = element;
            }
            state.last = element;
            ++state.freeCount;
        }
        element = next;
    }
    head = strays;

    // From the last block to the first, a wholly free block swaps places with the last block
    // kept so far; the wholly free ones end up behind the kept ones and leave the table.
    uint32_t kept = count;
    // With blocks 0 to 3, of which 1 and 3 are wholly free, 3 swaps with itself and 1 with 2,
    // leaving kept at 2. The states move along so that indices still match; byAddress goes stale
    // and is not used again.
    for (uint32_t i = count; i-- > 0;) {
        if (states[i].freeCount == table[i].elementCount) {
            --kept;
            std::swap(table[i], table[kept]);
            std::swap(states[i], states[kept]);
        }
    }
    for (uint32_t i = kept; i < count; ++i) {
        PMemory::freeAligned(table[i].start);
    }
    blockCount = kept;
    // Prepending from last to first puts the first kept block's free elements at the front and any
    // strays at the tail.
    for (uint32_t i = kept; i-- > 0;) {
        if (states[i].first != nullptr) {
            states[i].last->next = head;
            head = states[i].first;
        }
    }
    PMemory::freeAligned(scratch);
}

void PFreelistAllocator::destroy()
{
    const Block* table = blocks.getData();
    for (uint32_t i = 0; i < blockCount; ++i) {
        PMemory::freeAligned(table[i].start);
    }
    // Resizing to no records allocates nothing and so cannot fail.
    static_cast<void>(blocks.setCount(0));
    // With no blocks and an empty list, the next allocate starts over through addBlock.
    blockCount = 0;
    head = nullptr;
}

void* PThreadSafeFreelistAllocator::allocate()
{
    PScopedMutexLock lock(mutex);
    // The base method refills through its own addBlock, as nothing here is virtual, so the mutex
    // is taken once.
    return PFreelistAllocator::allocate();
}

void PThreadSafeFreelistAllocator::free(void* element)
{
    PScopedMutexLock lock(mutex);
    PFreelistAllocator::free(element);
}

void PThreadSafeFreelistAllocator::freeMany(void* const* elements, size_t n)
{
    PScopedMutexLock lock(mutex);
    for (size_t i = 0; i < n; ++i) {
        PFreelistAllocator::free(elements[i]);
    }
}

bool PThreadSafeFreelistAllocator::addBlock(uint32_t n)
{
    PScopedMutexLock lock(mutex);
    return PFreelistAllocator::addBlock(n);
}

void PThreadSafeFreelistAllocator::releaseFreeBlocks()
{
    PScopedMutexLock lock(mutex);
    PFreelistAllocator::releaseFreeBlocks();
}

void PThreadSafeFreelistAllocator::destroy()
{
    PScopedMutexLock lock(mutex);
    PFreelistAllocator::destroy();
}

uint32_t PThreadSafeFreelistAllocator::getBlockCount()
{
    PScopedMutexLock lock(mutex);
    return PFreelistAllocator::getBlockCount();
}

void* PCountingFreelistAllocator::allocate()
{
    void* element = PFreelistAllocator::allocate();
    if (element != nullptr) {
        ++liveCount;
        // Updated only here, since the live count rises nowhere else.
        peakCount = std::max(peakCount, liveCount);
    }
    return element;
}

void PCountingFreelistAllocator::free(void* element)
{
    if (element != nullptr) {
        --liveCount;
        PFreelistAllocator::free(element);
    }
}

void PCountingFreelistAllocator::destroy()
{
    PFreelistAllocator::destroy();
    liveCount = 0;
}

} // namespace Ruviv
