#include "base/PSmallBlockPool.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "base/PRedBlackTree.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

// A free block begins with its tree node, its size in bytes and its place in its size class, so no
// block may be smaller than that record, and a free block is cut only when the rest still holds one.
// Blocks are measured in 8-byte units so that every block start (and therefore every free record) is
// pointer-aligned; the size byte at the block start counts those units. Regions are separate heap
// blocks with a header in front of their memory, so free blocks of different regions are never
// adjacent and never merge.
//
// The tree orders the free blocks by address, for merging with neighbours and for finding a region's
// block. Allocation finds its block by size class instead: every free block of n units (n up to 255)
// is filed in class n, larger ones in one last class, and a bit per class says whether it holds any.
// The smallest class that serves a request is found from those bits, so an allocation never walks the
// holes whatever their number. A block whose class could not grow its list (memory ran out) stays in
// the tree unfiled, and allocation falls back to the address walk while any such block exists.

namespace Ruviv {

namespace {

constexpr uint32_t kUnfiled = UINT32_MAX;

struct FreeBlock : PRedBlackTreeNode
{
    uint32_t size = 0;
    uint32_t slot = kUnfiled;
};

struct Region
{
    Region* next;
    size_t size;
};

constexpr size_t kMinimumBlock = sizeof(FreeBlock);
static_assert(kMinimumBlock % PSmallBlockPool::kUnitSize == 0, "free records fill whole units");
static_assert(kMinimumBlock <= PSmallBlockPool::kLargestBlock, "the smallest block fits the size byte");
static_assert(sizeof(Region) % alignof(FreeBlock) == 0, "region memory is aligned for free records");

// Regions never pass this size, so a free block's size fits its 32-bit field.
constexpr size_t kLargestRegion = UINT32_MAX & ~(PSmallBlockPool::kUnitSize - 1);

// Classes 0 to 255 hold blocks of that many units (those below the minimum stay empty); the last one
// holds every larger block.
constexpr uint32_t kLargeClass = 256;
constexpr uint32_t kClassCount = kLargeClass + 1;
constexpr uint32_t kClassWords = (kClassCount + 63) / 64;

uint32_t classOf(size_t size)
{
    const size_t units = size / PSmallBlockPool::kUnitSize;
    return units > 255 ? kLargeClass : static_cast<uint32_t>(units);
}

struct SizeClass
{
    FreeBlock** blocks = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

int compareAddress(const PRedBlackTreeNode* node, const void* key)
{
    uintptr_t nodeAddress = reinterpret_cast<uintptr_t>(node);
    uintptr_t keyAddress = reinterpret_cast<uintptr_t>(key);
    return nodeAddress > keyAddress ? 1 : (nodeAddress < keyAddress ? -1 : 0);
}

const void* addressOf(const PRedBlackTreeNode* node)
{
    return node;
}

struct PoolState
{
    PMutex mutex;
    std::atomic<bool> active{false};
    size_t growthSize = 0;
    Region* regions = nullptr;
    uint32_t regionCount = 0;
    PRedBlackTree freeTree{&compareAddress, &addressOf};
    SizeClass classes[kClassCount];
    uint64_t filledClasses[kClassWords] = {};
    uint32_t unfiledCount = 0;
};

PoolState& getPool()
{
    static PoolState pool;
    return pool;
}

unsigned char* startOf(FreeBlock* block)
{
    return reinterpret_cast<unsigned char*>(block);
}

unsigned char* regionMemory(Region* region)
{
    return reinterpret_cast<unsigned char*>(region + 1);
}

size_t roundUpToUnits(size_t n)
{
    return (n + PSmallBlockPool::kUnitSize - 1) & ~(PSmallBlockPool::kUnitSize - 1);
}

// Files a free block in the class of its size; without memory for the class's list it stays unfiled.
void file(PoolState& pool, FreeBlock* block)
{
    const uint32_t index = classOf(block->size);
    SizeClass& sizeClass = pool.classes[index];
    if (sizeClass.count == sizeClass.capacity) {
        const uint32_t capacity = sizeClass.capacity == 0 ? 16 : sizeClass.capacity * 2;
        void* grown =
            capacity > sizeClass.capacity ? PMemory::allocate(capacity * sizeof(FreeBlock*)) : nullptr;
        if (grown == nullptr) {
            block->slot = kUnfiled;
            ++pool.unfiledCount;
            return;
        }
        if (sizeClass.count != 0) {
            std::memcpy(grown, sizeClass.blocks, sizeClass.count * sizeof(FreeBlock*));
        }
        PMemory::freeAligned(sizeClass.blocks);
        sizeClass.blocks = static_cast<FreeBlock**>(grown);
        sizeClass.capacity = capacity;
    }
    block->slot = sizeClass.count;
    sizeClass.blocks[sizeClass.count++] = block;
    pool.filledClasses[index / 64] |= uint64_t(1) << (index % 64);
}

// Takes a free block out of its class (before its size changes or it leaves the tree).
void unfile(PoolState& pool, FreeBlock* block)
{
    if (block->slot == kUnfiled) {
        --pool.unfiledCount;
        return;
    }
    const uint32_t index = classOf(block->size);
    SizeClass& sizeClass = pool.classes[index];
    FreeBlock* last = sizeClass.blocks[--sizeClass.count];
    sizeClass.blocks[block->slot] = last;
    last->slot = block->slot;
    block->slot = kUnfiled;
    if (sizeClass.count == 0) {
        pool.filledClasses[index / 64] &= ~(uint64_t(1) << (index % 64));
    }
}

// The first class from `index` on that holds a block, or kClassCount when none does.
uint32_t firstFilledClass(const PoolState& pool, uint32_t index)
{
    uint32_t word = index / 64;
    uint64_t bits = pool.filledClasses[word] & (~uint64_t(0) << (index % 64));
    while (bits == 0) {
        if (++word == kClassWords) {
            return kClassCount;
        }
        bits = pool.filledClasses[word];
    }
    return word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
}

void freeClassLists(PoolState& pool)
{
    for (SizeClass& sizeClass : pool.classes) {
        PMemory::freeAligned(sizeClass.blocks);
        sizeClass = SizeClass();
    }
    std::memset(pool.filledClasses, 0, sizeof(pool.filledClasses));
    pool.unfiledCount = 0;
}

// Takes `need` bytes from a free block: cut off its end when the rest still holds a free record, else
// the whole block when its size fits the size byte. Null when the block cannot serve the request.
unsigned char* takeFrom(PoolState& pool, FreeBlock* block, size_t need)
{
    if (block->size < need) {
        return nullptr;
    }
    if (block->size - need >= kMinimumBlock) {
        unfile(pool, block);
        block->size -= static_cast<uint32_t>(need);
        file(pool, block);
        unsigned char* start = startOf(block) + block->size;
        start[0] = static_cast<unsigned char>(need / PSmallBlockPool::kUnitSize);
        return start;
    }
    if (block->size > PSmallBlockPool::kLargestBlock) {
        return nullptr;
    }
    size_t size = block->size;
    unfile(pool, block);
    pool.freeTree.erase(block);
    unsigned char* start = startOf(block);
    start[0] = static_cast<unsigned char>(size / PSmallBlockPool::kUnitSize);
    return start;
}

// Adds a region able to serve `need` bytes and answers its single free block; null without memory.
FreeBlock* addRegion(PoolState& pool, size_t need)
{
    size_t size = pool.growthSize < need ? need : pool.growthSize;
    if (size > PSmallBlockPool::kLargestBlock && size > need && size - need < kMinimumBlock) {
        // Neither cut nor taken whole: make the rest large enough to stay a free block.
        size = need + kMinimumBlock;
    }
    void* memory = PMemory::allocate(sizeof(Region) + size);
    if (memory == nullptr) {
        return nullptr;
    }
    Region* region = static_cast<Region*>(memory);
    region->next = pool.regions;
    region->size = size;
    pool.regions = region;
    ++pool.regionCount;
    FreeBlock* block = new (regionMemory(region)) FreeBlock;
    block->size = static_cast<uint32_t>(size);
    PResult inserted = pool.freeTree.insert(block);
    RUVIV_ASSERT(inserted == PE_RESULT_NO_ERROR, "PSmallBlockPool: new region overlaps a free block");
    file(pool, block);
    return block;
}

unsigned char* allocateLocked(PoolState& pool, size_t need)
{
    // Every block of a class below the large one serves the request whole or cut; of the large
    // blocks, one just above the largest whole block may be neither.
    const uint32_t index = firstFilledClass(pool, classOf(need));
    if (index < kLargeClass) {
        const SizeClass& sizeClass = pool.classes[index];
        return takeFrom(pool, sizeClass.blocks[sizeClass.count - 1], need);
    }
    if (index == kLargeClass) {
        const SizeClass& large = pool.classes[kLargeClass];
        for (uint32_t i = large.count; i-- > 0;) {
            unsigned char* start = takeFrom(pool, large.blocks[i], need);
            if (start != nullptr) {
                return start;
            }
        }
    }
    if (pool.unfiledCount != 0) {
        for (PRedBlackTreeNode* node = pool.freeTree.getFirst(); node != nullptr;
             node = pool.freeTree.getNext(node)) {
            FreeBlock* block = static_cast<FreeBlock*>(node);
            if (block->slot == kUnfiled) {
                unsigned char* start = takeFrom(pool, block, need);
                if (start != nullptr) {
                    return start;
                }
            }
        }
    }
    FreeBlock* block = addRegion(pool, need);
    return block == nullptr ? nullptr : takeFrom(pool, block, need);
}

// Gives a block back in one descent of the tree, which finds its free neighbours (and a double free):
// a block that follows a free one only grows it, one that precedes a free one takes its place in the
// tree, and only a block between blocks in use is inserted.
void freeLocked(PoolState& pool, unsigned char* start)
{
    FreeBlock* previous = nullptr;
    FreeBlock* next = nullptr;
    PRedBlackTreeNode* parent = nullptr;
    bool asLeft = false;
    for (PRedBlackTreeNode* node = pool.freeTree.getRoot(); node != nullptr;) {
        unsigned char* address = reinterpret_cast<unsigned char*>(node);
        if (address == start) {
            RUVIV_ASSERT(false, "PSmallBlockPool::free of a block that is already free");
            return;
        }
        parent = node;
        asLeft = address > start;
        if (asLeft) {
            next = static_cast<FreeBlock*>(node);
            node = pool.freeTree.getLeft(node);
        } else {
            previous = static_cast<FreeBlock*>(node);
            node = pool.freeTree.getRight(node);
        }
    }
    const uint32_t size = static_cast<uint32_t>(size_t(start[0]) * PSmallBlockPool::kUnitSize);
    const bool joinsNext = next != nullptr && start + size == startOf(next);
    FreeBlock* block = nullptr;
    if (previous != nullptr && startOf(previous) + previous->size == start) {
        block = previous;
        unfile(pool, block);
        block->size += size;
        if (joinsNext) {
            unfile(pool, next);
            block->size += next->size;
            pool.freeTree.erase(next);
        }
    } else if (joinsNext) {
        unfile(pool, next);
        block = new (start) FreeBlock;
        block->size = size + next->size;
        pool.freeTree.replace(next, block);
    } else {
        block = new (start) FreeBlock;
        block->size = size;
        pool.freeTree.insertAt(block, parent, asLeft);
    }
    file(pool, block);
}

// Frees a block taken from the heap at once (answering true), leaves pool blocks to the caller.
bool freeIfFromHeap(unsigned char* start)
{
    if (start[0] != 0) {
        return false;
    }
    PMemory::freeAligned(start);
    return true;
}

} // namespace

PResult PSmallBlockPool::initialise(uint32_t growthSize)
{
    PoolState& pool = getPool();
    pool.growthSize = std::min(roundUpToUnits(growthSize), kLargestRegion);
    if (pool.active.load()) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = pool.mutex.initialise();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    pool.regions = nullptr;
    pool.regionCount = 0;
    pool.active.store(true);
    return PE_RESULT_NO_ERROR;
}

void* PSmallBlockPool::allocate(size_t n)
{
    PoolState& pool = getPool();
    RUVIV_ASSERT(pool.active.load(), "PSmallBlockPool::allocate on a pool that is not initialised");
    if (!pool.active.load()) {
        return nullptr;
    }
    if (n > kLargestPoolRequest) {
        if (n == SIZE_MAX) {
            return nullptr;
        }
        unsigned char* start = static_cast<unsigned char*>(PMemory::allocate(n + 1));
        if (start == nullptr) {
            return nullptr;
        }
        start[0] = 0;
        return start + 1;
    }
    size_t need = roundUpToUnits(n + 1);
    if (need < kMinimumBlock) {
        need = kMinimumBlock;
    }
    PScopedMutexLock lock(pool.mutex);
    unsigned char* start = allocateLocked(pool, need);
    return start == nullptr ? nullptr : start + 1;
}

void PSmallBlockPool::free(void* p)
{
    PoolState& pool = getPool();
    // After terminate the regions are gone, so not even the size byte may be read.
    if (p == nullptr || !pool.active.load()) {
        return;
    }
    unsigned char* start = static_cast<unsigned char*>(p) - 1;
    if (freeIfFromHeap(start)) {
        return;
    }
    PScopedMutexLock lock(pool.mutex);
    freeLocked(pool, start);
}

void PSmallBlockPool::freeMany(void* const* blocks, size_t n)
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    PScopedMutexLock lock(pool.mutex);
    for (size_t i = 0; i < n; ++i) {
        if (blocks[i] == nullptr) {
            continue;
        }
        unsigned char* start = static_cast<unsigned char*>(blocks[i]) - 1;
        if (!freeIfFromHeap(start)) {
            freeLocked(pool, start);
        }
    }
}

void PSmallBlockPool::releaseEmptyRegions()
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    PScopedMutexLock lock(pool.mutex);
    Region** link = &pool.regions;
    while (*link != nullptr) {
        Region* region = *link;
        PRedBlackTreeNode* node = pool.freeTree.find(regionMemory(region));
        FreeBlock* block = static_cast<FreeBlock*>(node);
        if (block != nullptr && block->size == region->size) {
            unfile(pool, block);
            pool.freeTree.erase(block);
            *link = region->next;
            --pool.regionCount;
            PMemory::freeAligned(region);
        } else {
            link = &region->next;
        }
    }
}

void PSmallBlockPool::terminate()
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    {
        PScopedMutexLock lock(pool.mutex);
        pool.active.store(false);
        pool.freeTree.clear();
        freeClassLists(pool);
        while (pool.regions != nullptr) {
            Region* region = pool.regions;
            pool.regions = region->next;
            PMemory::freeAligned(region);
        }
        pool.regionCount = 0;
    }
    pool.mutex.destroy();
}

uint32_t PSmallBlockPool::getRegionCount()
{
    PoolState& pool = getPool();
    PScopedMutexLock lock(pool.mutex);
    return pool.regionCount;
}

uint32_t PSmallBlockPool::getFreeBlockCount()
{
    PoolState& pool = getPool();
    PScopedMutexLock lock(pool.mutex);
    return pool.freeTree.count();
}

PSmallBlockFreeBatch::PSmallBlockFreeBatch(size_t n)
{
    if (n > 0 && n <= SIZE_MAX / sizeof(void*)) {
        blocks = static_cast<void**>(PMemory::allocate(n * sizeof(void*)));
        capacity = blocks != nullptr ? n : 0;
    }
}

PSmallBlockFreeBatch::~PSmallBlockFreeBatch()
{
    PSmallBlockPool::freeMany(blocks, count);
    PMemory::freeAligned(blocks);
}

void PSmallBlockFreeBatch::add(void* p)
{
    if (p == nullptr) {
        return;
    }
    if (blocks == nullptr) {
        PSmallBlockPool::free(p);
        return;
    }
    blocks[count++] = p;
    if (count == capacity) {
        PSmallBlockPool::freeMany(blocks, count);
        count = 0;
    }
}

} // namespace Ruviv
