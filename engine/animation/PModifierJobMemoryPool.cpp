/*
 * Serves blocks by first fit from a circular, doubly linked free list whose nodes are written into
 * the free memory itself, so a block in use carries no bookkeeping. An allocation searches the
 * list, and if nothing fits it adds a chunk and searches again; a release puts the block back in
 * address order and joins it to its neighbours. The list and the chunk table are changed under one
 * mutex, which the private helpers expect their caller to hold. The functions at the end apply the
 * same operations to one engine-wide pool.
 */
#include "animation/PModifierJobMemoryPool.h"

#include "base/PMemory.h"

#include <cstring>

namespace Ruviv {

namespace {

constexpr size_t roundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

PModifierJobMemoryPool enginePool;

} // namespace

PModifierJobMemoryPool::~PModifierJobMemoryPool()
{
    terminate();
}

PResult PModifierJobMemoryPool::initialise()
{
    PScopedMutexLock lock(mutex);
    if (chunks == nullptr) {
        // Only the table of chunk addresses is made here; the first chunk comes with the first
        // allocate that needs it.
        chunks = static_cast<void**>(PMemory::allocate(kInitialChunkCapacity * sizeof(void*)));
        if (chunks == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        chunkCapacity = kInitialChunkCapacity;
    }
    resetFreeList();
    return PE_RESULT_NO_ERROR;
}

void PModifierJobMemoryPool::terminate()
{
    PScopedMutexLock lock(mutex);
    for (uint32_t i = 0; i < chunkCount; ++i) {
        PMemory::freeAligned(chunks[i]);
    }
    PMemory::freeAligned(chunks);
    chunks = nullptr;
    chunkCount = 0;
    chunkCapacity = 0;
    // The free nodes lay inside the chunks just freed, so the list must not keep links to them.
    resetFreeList();
}

void PModifierJobMemoryPool::resetFreeList()
{
    // An empty list is the sentinel linked to itself, which lets insertion and removal relink
    // neighbours without null checks.
    sentinel.next = &sentinel;
    sentinel.previous = &sentinel;
    sentinel.size = 0;
}

void* PModifierJobMemoryPool::allocate(size_t size)
{
    if (size == 0 || size > kChunkSize) {
        return nullptr;
    }
    // Rounding keeps every block a multiple of 128 bytes, so 200 becomes 256. The chunk size is
    // itself such a multiple, so an accepted size never rounds past a chunk.
    const size_t rounded = roundUp(size, kBlockAlignment);
    PScopedMutexLock lock(mutex);
    if (void* block = takeFirstFit(rounded)) {
        return block;
    }
    // The lock is still held, so no other thread can take the new chunk before this second search,
    // which therefore succeeds.
    return addChunk() ? takeFirstFit(rounded) : nullptr;
}

void PModifierJobMemoryPool::release(void* block, size_t size)
{
    if (block == nullptr || size == 0) {
        return;
    }
    PScopedMutexLock lock(mutex);
    // The size must round to the same value as at allocation, since the block does not record it:
    // 200 and 256 both give back 256 bytes.
    insertFree(static_cast<FreeBlock*>(block), roundUp(size, kBlockAlignment));
}

void* PModifierJobMemoryPool::takeFirstFit(size_t size)
{
    for (FreeBlock* block = sentinel.next; block != &sentinel; block = block->next) {
        if (block->size < size) {
            continue;
        }
        FreeBlock* previous = block->previous;
        FreeBlock* next = block->next;
        if (block->size > size) {
            // The rest stays in the block's place in the list, so the address order holds.
            auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<uint8_t*>(block) + size);
            rest->size = block->size - size;
            rest->previous = previous;
            rest->next = next;
            previous->next = rest;
            next->previous = rest;
        } else {
            previous->next = next;
            next->previous = previous;
        }
        return block;
    }
    return nullptr;
}

void PModifierJobMemoryPool::insertFree(FreeBlock* block, size_t size)
{
    FreeBlock* next = sentinel.next;
    while (next != &sentinel && next < block) {
        next = next->next;
    }
    // If no free block lies higher, next is the sentinel and previous the last block; in an empty
    // list both are the sentinel.
    FreeBlock* previous = next->previous;
    block->size = size;
    block->next = next;
    block->previous = previous;
    previous->next = block;
    next->previous = block;
    // The following block is merged first, so that the size passed on to the previous block below
    // already includes it. Freeing 128 bytes between two free blocks of 256 gives 384, then 640.
    if (next != &sentinel &&
        reinterpret_cast<uint8_t*>(block) + block->size == reinterpret_cast<uint8_t*>(next)) {
        block->size += next->size;
        block->next = next->next;
        next->next->previous = block;
    }
    if (previous != &sentinel &&
        reinterpret_cast<uint8_t*>(previous) + previous->size == reinterpret_cast<uint8_t*>(block)) {
        previous->size += block->size;
        previous->next = block->next;
        block->next->previous = previous;
    }
}

bool PModifierJobMemoryPool::addChunk()
{
    // The table grows before the chunk is allocated, so a chunk once obtained always has a slot.
    // If growing fails, the old table stays as it was.
    if (chunkCount == chunkCapacity) {
        const uint32_t capacity = chunkCapacity == 0 ? kInitialChunkCapacity : chunkCapacity * 2;
        auto* grown = static_cast<void**>(PMemory::allocate(capacity * sizeof(void*)));
        if (grown == nullptr) {
            return false;
        }
        if (chunkCount != 0) {
            std::memcpy(grown, chunks, chunkCount * sizeof(void*));
        }
        PMemory::freeAligned(chunks);
        chunks = grown;
        chunkCapacity = capacity;
    }
    void* chunk = PMemory::allocateAligned(kChunkSize, kBlockAlignment);
    if (chunk == nullptr) {
        return false;
    }
    chunks[chunkCount++] = chunk;
    insertFree(static_cast<FreeBlock*>(chunk), kChunkSize);
    return true;
}

uint32_t PModifierJobMemoryPool::getFreeBlockCount() const
{
    PScopedMutexLock lock(mutex);
    uint32_t count = 0;
    for (const FreeBlock* block = sentinel.next; block != &sentinel; block = block->next) {
        ++count;
    }
    return count;
}

size_t PModifierJobMemoryPool::getFreeBytes() const
{
    PScopedMutexLock lock(mutex);
    size_t bytes = 0;
    for (const FreeBlock* block = sentinel.next; block != &sentinel; block = block->next) {
        bytes += block->size;
    }
    return bytes;
}

PModifierJobMemoryPool& getModifierJobMemoryPool()
{
    return enginePool;
}

PResult initialiseModifierJobMemory()
{
    return enginePool.initialise();
}

void terminateModifierJobMemory()
{
    enginePool.terminate();
}

} // namespace Ruviv
