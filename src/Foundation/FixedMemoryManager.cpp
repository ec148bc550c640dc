/*
 * Cuts one buffer into equal slots and threads the unused ones into a singly linked list. allocate
 * pops the head and release pushes onto it, so neither searches. If the constructor returns early
 * the list stays empty and allocate answers null.
 */
#include "Foundation/FixedMemoryManager.h"

#include <algorithm>
#include <new>

FixedMemoryManager::FixedMemoryManager(int blockSize, int blockCount) : blockSize(std::max(blockSize, 0))
{
    const size_t count = static_cast<size_t>(std::max(blockCount, 0));
    if (count == 0) {
        return;
    }
    // Rounds the block up to a multiple of 8 and adds the link word: with 8-byte pointers,
    // blockSize 20 gives 24 + 8 = 32, so three slots start at offsets 0, 32 and 64.
    const size_t stride =
        kLinkSize + (static_cast<size_t>(this->blockSize) + kAlignment - 1) / kAlignment * kAlignment;
    // new[] of bytes is aligned for any fundamental type, so every slot and block is 8-aligned. A
    // buffer that cannot be had leaves a pool without blocks.
    buffer.reset(new (std::nothrow) std::byte[stride * count]);
    std::byte* base = buffer.get();
    if (base == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        Slot* next = i + 1 < count ? reinterpret_cast<Slot*>(base + (i + 1) * stride) : nullptr;
        new (base + i * stride) Slot{next};
    }
    freeList = reinterpret_cast<Slot*>(base);
    firstSlot = reinterpret_cast<uintptr_t>(base);
    lastSlot = reinterpret_cast<uintptr_t>(base + (count - 1) * stride);
}

FixedMemoryManager::~FixedMemoryManager() = default;

void* FixedMemoryManager::allocate(size_t size)
{
    if (freeList == nullptr || size > static_cast<size_t>(blockSize)) {
        return nullptr;
    }
    Slot* slot = freeList;
    freeList = slot->next;
    ++blocksInUse;
    peakBlocksInUse = std::max(peakBlocksInUse, blocksInUse);
    return reinterpret_cast<std::byte*>(slot) + kLinkSize;
}

void FixedMemoryManager::release(void* block)
{
    if (block == nullptr) {
        return;
    }
    // The link word sits just before the block, so block must be the exact pointer allocate
    // returned.
    freeList = new (static_cast<std::byte*>(block) - kLinkSize) Slot{freeList};
    --blocksInUse;
}

bool FixedMemoryManager::owns(const void* address) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    // For slots at 0, 32 and 64 with 8-byte links, the last accepted offset is 72, where the last
    // block starts.
    return buffer != nullptr && a >= firstSlot && a - kLinkSize <= lastSlot;
}
