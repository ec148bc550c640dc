#include "base/PSmallBlockPool.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "base/PRedBlackTree.h"

#include <atomic>
#include <cstdint>
#include <new>

// A free block begins with its tree node and its size in bytes, so no block may be smaller than that
// record, and a free block is cut only when the rest still holds one. Blocks are measured in 8-byte
// units so that every block start (and therefore every free record) is pointer-aligned; the size byte
// at the block start counts those units. Regions are separate heap blocks with a header in front of
// their memory, so free blocks of different regions are never adjacent and never merge.

namespace Ruviv {

namespace {

struct FreeBlock : PRedBlackTreeNode
{
    size_t size = 0;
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

// Takes `need` bytes from a free block: cut off its end when the rest still holds a free record, else
// the whole block when its size fits the size byte. Null when the block cannot serve the request.
unsigned char* takeFrom(PoolState& pool, FreeBlock* block, size_t need)
{
    if (block->size < need) {
        return nullptr;
    }
    if (block->size - need >= kMinimumBlock) {
        block->size -= need;
        unsigned char* start = startOf(block) + block->size;
        start[0] = static_cast<unsigned char>(need / PSmallBlockPool::kUnitSize);
        return start;
    }
    if (block->size > PSmallBlockPool::kLargestBlock) {
        return nullptr;
    }
    size_t size = block->size;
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
    block->size = size;
    PResult inserted = pool.freeTree.insert(block);
    RUVIV_ASSERT(inserted == PE_RESULT_NO_ERROR, "PSmallBlockPool: new region overlaps a free block");
    return block;
}

unsigned char* allocateLocked(PoolState& pool, size_t need)
{
    for (PRedBlackTreeNode* node = pool.freeTree.getFirst(); node != nullptr;
         node = pool.freeTree.getNext(node)) {
        unsigned char* start = takeFrom(pool, static_cast<FreeBlock*>(node), need);
        if (start != nullptr) {
            return start;
        }
    }
    FreeBlock* block = addRegion(pool, need);
    return block == nullptr ? nullptr : takeFrom(pool, block, need);
}

void freeLocked(PoolState& pool, unsigned char* start)
{
    if (pool.freeTree.find(start) != nullptr) {
        RUVIV_ASSERT(false, "PSmallBlockPool::free of a block that is already free");
        return;
    }
    size_t size = size_t(start[0]) * PSmallBlockPool::kUnitSize;
    FreeBlock* block = new (start) FreeBlock;
    block->size = size;
    PResult inserted = pool.freeTree.insert(block);
    RUVIV_ASSERT(inserted == PE_RESULT_NO_ERROR, "PSmallBlockPool: free block already in the tree");
    FreeBlock* previous = static_cast<FreeBlock*>(pool.freeTree.getPrevious(block));
    if (previous != nullptr && startOf(previous) + previous->size == start) {
        previous->size += block->size;
        pool.freeTree.erase(block);
        block = previous;
    }
    FreeBlock* next = static_cast<FreeBlock*>(pool.freeTree.getNext(block));
    if (next != nullptr && startOf(block) + block->size == startOf(next)) {
        block->size += next->size;
        pool.freeTree.erase(next);
    }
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
    pool.growthSize = roundUpToUnits(growthSize);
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
        if (node != nullptr && static_cast<FreeBlock*>(node)->size == region->size) {
            pool.freeTree.erase(node);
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
