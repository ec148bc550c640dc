#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Blocks of one fixed size from a single buffer allocated up front: constant-time allocation and
// release, no fragmentation, and a count of blocks in use with its peak. Each slot of the buffer is a
// pointer-sized link word followed by the block; the link of a free slot points to the next free slot.
// Blocks are aligned to 8 bytes (the buffer to at least that, each block's size rounded up to it).
// Releasing a block twice, or a block of another pool, is not detected. One thread at a time.
class FixedMemoryManager
{
public:
    static constexpr size_t kAlignment = 8;

    // blockSize bytes per block, blockCount blocks; negative values count as 0.
    FixedMemoryManager(int blockSize, int blockCount);
    virtual ~FixedMemoryManager();
    FixedMemoryManager(const FixedMemoryManager&) = delete;
    FixedMemoryManager& operator=(const FixedMemoryManager&) = delete;

    // A free block, the one released last first (at the start, in address order); null when none is
    // free or size exceeds the block size, and then nothing changes.
    void* allocate(size_t size);
    // Hands block back; null is ignored.
    void release(void* block);
    // True when address lies from the first slot up to the block of the last slot.
    bool owns(const void* address) const;

    int getBlockSize() const { return blockSize; }
    int getBlocksInUse() const { return blocksInUse; }
    int getPeakBlocksInUse() const { return peakBlocksInUse; }

private:
    static constexpr size_t kLinkSize = sizeof(void*);

    struct Slot
    {
        Slot* next;
    };

    Slot* freeList = nullptr;
    int blockSize;
    std::unique_ptr<std::byte[]> buffer;
    int blocksInUse = 0;
    int peakBlocksInUse = 0;
    uintptr_t firstSlot = 0;
    uintptr_t lastSlot = 0;
};
