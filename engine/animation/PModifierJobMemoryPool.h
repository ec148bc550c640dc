#pragma once

#include "base/PError.h"
#include "base/PMutex.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// First-fit pool of the job descriptors of the modifier network instances: 128-byte aligned blocks
// that are multiples of 128 bytes, cut from chunks of 32,768 bytes that live until the pool is
// terminated. The free blocks form one list in address order, and a released block merges with the
// free blocks that touch it. Any thread, internally locked.
class PModifierJobMemoryPool
{
public:
    static constexpr size_t kChunkSize = 32768;
    static constexpr size_t kBlockAlignment = 128;
    static constexpr uint32_t kInitialChunkCapacity = 10;

    PModifierJobMemoryPool() = default;
    ~PModifierJobMemoryPool();
    PModifierJobMemoryPool(const PModifierJobMemoryPool&) = delete;
    PModifierJobMemoryPool& operator=(const PModifierJobMemoryPool&) = delete;

    // Reserves room for the first chunks and empties the free list; 13 without memory.
    [[nodiscard]] PResult initialise();
    // Frees every chunk; blocks handed out become invalid.
    void terminate();

    // A block of at least size bytes; null for size 0, for more than a chunk or without memory.
    void* allocate(size_t size);
    // Gives back a block of allocate with the size it was asked for; null is ignored.
    void release(void* block, size_t size);

    // Number of free blocks and their bytes, for diagnostics and tests.
    uint32_t getFreeBlockCount() const;
    size_t getFreeBytes() const;
    uint32_t getChunkCount() const { return chunkCount; }

private:
    struct FreeBlock
    {
        FreeBlock* next;
        FreeBlock* previous;
        size_t size;
    };

    void resetFreeList();
    // Inserts a block in address order and merges it with its neighbours; mutex held.
    void insertFree(FreeBlock* block, size_t size);
    void* takeFirstFit(size_t size);
    bool addChunk();

    mutable PMutex mutex;
    FreeBlock sentinel{&sentinel, &sentinel, 0};
    void** chunks = nullptr;
    uint32_t chunkCount = 0;
    uint32_t chunkCapacity = 0;
};

// The engine's pool, ready between engine start and end.
PModifierJobMemoryPool& getModifierJobMemoryPool();
[[nodiscard]] PResult initialiseModifierJobMemory();
void terminateModifierJobMemory();

} // namespace Ruviv
