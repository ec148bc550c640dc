#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The engine's pool of small variable-size blocks (names, text copies): one global pool whose regions
// come from the engine heap. A block is a run of 8-byte units whose first byte holds the unit count,
// and the caller's pointer is the byte after it; requests of more than 255 units come from the heap
// with a size byte of 0. Free blocks are found by size class and merge with free neighbours
// through bit maps of their regions. Small blocks a thread frees are kept for that thread's next
// requests of the same size; the pool takes them back before it counts free blocks, releases regions
// or adds one, and when the thread ends.
// Any thread, internally locked; initialise and terminate run on one thread while no other uses it.
class PSmallBlockPool
{
public:
    // Size of the units a block is measured in.
    static constexpr size_t kUnitSize = 8;
    // The largest block the pool hands out (255 units); a request of kLargestPoolRequest bytes is the
    // largest one served from the pool.
    static constexpr size_t kLargestBlock = 255 * kUnitSize;
    static constexpr size_t kLargestPoolRequest = kLargestBlock - 1;
    // The smallest block the pool hands out (a freed block holds its free record).
    static constexpr size_t kSmallestBlock = 4 * kUnitSize;

    // Activates the pool; regions are added as needed, each of growthSize bytes (or the size one
    // request needs when that is larger). Returns the mutex set-up result. Called again while active,
    // only the growth size changes.
    static PResult initialise(uint32_t growthSize);
    // A block of at least n bytes (strings ask for length + 1); null when memory runs out or the pool
    // is not active. Free it with free.
    static void* allocate(size_t n);
    // Gives a block of allocate back; null is ignored, and so is every call after terminate.
    static void free(void* p);
    // Frees the n blocks of the array (null entries skipped) under one lock.
    static void freeMany(void* const* blocks, size_t n);
    // Frees every region whose whole memory is one free block.
    static void releaseEmptyRegions();
    // Forgets the free blocks, frees every region and deactivates the pool. Blocks still held become
    // invalid; blocks taken from the heap stay valid but are no longer freed.
    static void terminate();

    // Diagnostics: number of regions and of free blocks.
    static uint32_t getRegionCount();
    static uint32_t getFreeBlockCount();
};

// Collects blocks of the small-block pool and frees them n at a time under one lock (a database frees
// its names this way). One thread at a time.
class PSmallBlockFreeBatch
{
public:
    // A batch of up to n blocks; without memory for the array (or for n = 0) every add frees at once.
    explicit PSmallBlockFreeBatch(size_t n);
    // Frees the blocks still collected.
    ~PSmallBlockFreeBatch();
    PSmallBlockFreeBatch(const PSmallBlockFreeBatch&) = delete;
    PSmallBlockFreeBatch& operator=(const PSmallBlockFreeBatch&) = delete;

    // Collects p (null is ignored); a full batch is freed and starts again.
    void add(void* p);

private:
    void** blocks = nullptr;
    size_t capacity = 0;
    size_t count = 0;
};

} // namespace Ruviv
