#include "base/PSmallBlockPool.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "base/detail/PProcessBarrier.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

// Blocks are measured in 8-byte units so that every block start (and therefore every free record) is
// pointer-aligned; the size byte at the start of a block in use counts those units. A free block
// begins with its record (its region, its links in its size class and its size) and ends with a copy
// of its size, so no block may be smaller than that, and a free block is cut only when the rest still
// holds one. Regions are separate heap blocks with a header in front of their memory, so free blocks
// of different regions are never adjacent and never merge.
//
// Each region keeps two bits per unit: one marks the first unit of a free block, one its last. A block
// being freed finds from them, in constant time, whether the block after it is free (the start bit
// behind its end) and whether the one before it is (the end bit in front of it, whose size copy then
// gives its start), and merges with them. Allocation finds its block by size class: every free block
// of n units (n up to 255) is listed in class n, larger ones in one last class, and a bit per class
// says whether it holds any, so the smallest class that serves a request is found from those bits and
// an allocation never walks the holes whatever their number. The regions are kept sorted by address,
// so the region of a block is found by a binary search over the regions, not over the blocks.
//
// In front of that, each thread keeps small blocks it freed in lists by unit count and hands them out
// again for its next requests of the same size, so the common allocate and free take neither the
// mutex nor any atomic read-modify-write. For the pool those blocks are still in use. Before it
// counts its free blocks, releases regions, adds a region or terminates, the pool takes every
// thread's kept blocks back, so what it reports and what it does is what it would be without them.

namespace Ruviv {

namespace {

struct Region;

struct FreeBlock
{
    Region* region;
    FreeBlock* next;
    FreeBlock* previous;
    uint32_t size;
};

struct Region
{
    // Bytes of block memory, which follows the header; the two bit maps follow the memory.
    size_t size;
    uint64_t* startBits;
    uint64_t* endBits;
};

constexpr size_t kUnit = PSmallBlockPool::kUnitSize;
// The record's fields and the size copy behind them, in whole units (the copy may lie in the
// record's tail padding: the record is only ever written field by field).
constexpr size_t kMinimumBlock =
    (offsetof(FreeBlock, size) + 2 * sizeof(uint32_t) + kUnit - 1) & ~(kUnit - 1);
static_assert(kMinimumBlock == PSmallBlockPool::kSmallestBlock, "the smallest block holds a free record");
static_assert(sizeof(Region) % alignof(FreeBlock) == 0, "region memory is aligned for free records");

// Regions never pass this size, so a free block's size fits its 32-bit field.
constexpr size_t kLargestRegion = UINT32_MAX & ~(kUnit - 1);

// Classes 0 to 255 hold blocks of that many units (those below the minimum stay empty); the last one
// holds every larger block.
constexpr uint32_t kLargeClass = 256;
constexpr uint32_t kClassCount = kLargeClass + 1;
constexpr uint32_t kClassWords = (kClassCount + 63) / 64;

uint32_t classOf(size_t size)
{
    const size_t units = size / kUnit;
    return units > 255 ? kLargeClass : static_cast<uint32_t>(units);
}

// Blocks of fewer units are kept by the thread that freed them, at most kBlocksPerSize of each size.
// Beyond that, up to kPendingFrees of them wait to go back to the pool together, in the order they
// were freed (neighbours freed one after the other then merge while still in the processor's cache).
constexpr uint32_t kCachedUnits = 64;
constexpr uint32_t kBlocksPerSize = 16;
constexpr uint32_t kPendingFrees = 64;

// One thread's kept blocks. A kept block keeps its size byte and links to the next one of its size in
// its second unit. The owner uses its lists without the mutex only while the cache is open: it marks
// itself busy, then tests that the cache is open. The pool closes caches under the mutex, runs a
// process barrier and only then waits for busy owners to finish, so either the owner sees the close
// or the pool sees the owner busy. Everything else (opening, listing, draining) runs under the mutex.
// A closed cache holds no block.
struct ThreadCache
{
    unsigned char* heads[kCachedUnits] = {};
    uint32_t counts[kCachedUnits] = {};
    unsigned char* pending[kPendingFrees] = {};
    uint32_t pendingCount = 0;
    std::atomic<bool> busy{false};
    std::atomic<bool> open{false};
    bool listed = false;
    // Set when the thread's cache was given back at its end: later calls (from objects of the thread
    // destroyed after that) take the mutex, since nothing would unlist the cache again.
    bool ended = false;
    ThreadCache* previous = nullptr;
    ThreadCache* next = nullptr;
};

constinit thread_local ThreadCache threadCache;

struct PoolState
{
    PMutex mutex;
    std::atomic<bool> active{false};
    size_t growthSize = 0;
    // The caches of every thread that has used the pool and not ended yet.
    ThreadCache* caches = nullptr;
    // The regions by ascending address.
    Region** regions = nullptr;
    uint32_t regionCount = 0;
    uint32_t regionCapacity = 0;
    uint32_t freeBlockCount = 0;
    FreeBlock* classes[kClassCount] = {};
    uint64_t filledClasses[kClassWords] = {};
};

PoolState& getPool()
{
    static PoolState pool;
    return pool;
}

unsigned char* regionMemory(Region* region)
{
    return reinterpret_cast<unsigned char*>(region + 1);
}

unsigned char* startOf(FreeBlock* block)
{
    return reinterpret_cast<unsigned char*>(block);
}

size_t roundUpToUnits(size_t n)
{
    return (n + kUnit - 1) & ~(kUnit - 1);
}

size_t unitOf(Region* region, const unsigned char* address)
{
    return static_cast<size_t>(address - regionMemory(region)) / kUnit;
}

bool testBit(const uint64_t* bits, size_t unit)
{
    return (bits[unit / 64] >> (unit % 64) & 1) != 0;
}

void setBit(uint64_t* bits, size_t unit, bool on)
{
    const uint64_t mask = uint64_t(1) << (unit % 64);
    bits[unit / 64] = on ? bits[unit / 64] | mask : bits[unit / 64] & ~mask;
}

// The copy of a free block's size in its last four bytes.
void writeSizeCopy(FreeBlock* block)
{
    std::memcpy(startOf(block) + block->size - sizeof(uint32_t), &block->size, sizeof(uint32_t));
}

void file(PoolState& pool, FreeBlock* block)
{
    const uint32_t index = classOf(block->size);
    block->previous = nullptr;
    block->next = pool.classes[index];
    if (block->next != nullptr) {
        block->next->previous = block;
    }
    pool.classes[index] = block;
    pool.filledClasses[index / 64] |= uint64_t(1) << (index % 64);
}

// Takes a free block out of its class (before its size changes or it stops being free).
void unfile(PoolState& pool, FreeBlock* block)
{
    const uint32_t index = classOf(block->size);
    if (block->previous != nullptr) {
        block->previous->next = block->next;
    } else {
        pool.classes[index] = block->next;
    }
    if (block->next != nullptr) {
        block->next->previous = block->previous;
    }
    if (pool.classes[index] == nullptr) {
        pool.filledClasses[index / 64] &= ~(uint64_t(1) << (index % 64));
    }
}

// Makes `size` bytes at `start` of the region one free block: record, size copy, bits and class.
void makeFree(PoolState& pool, Region* region, unsigned char* start, uint32_t size)
{
    auto* block = reinterpret_cast<FreeBlock*>(start);
    block->region = region;
    block->size = size;
    writeSizeCopy(block);
    const size_t first = unitOf(region, start);
    setBit(region->startBits, first, true);
    setBit(region->endBits, first + size / kUnit - 1, true);
    file(pool, block);
    ++pool.freeBlockCount;
}

// The opposite of makeFree: the block leaves its class and its bits.
void takeOut(PoolState& pool, FreeBlock* block)
{
    unfile(pool, block);
    Region* region = block->region;
    const size_t first = unitOf(region, startOf(block));
    setBit(region->startBits, first, false);
    setBit(region->endBits, first + block->size / kUnit - 1, false);
    --pool.freeBlockCount;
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

// Takes `need` bytes from a free block: cut off its end when the rest still holds a free record, else
// the whole block when its size fits the size byte. Null when the block cannot serve the request.
unsigned char* takeFrom(PoolState& pool, FreeBlock* block, size_t need)
{
    if (block->size < need) {
        return nullptr;
    }
    if (block->size - need >= kMinimumBlock) {
        Region* region = block->region;
        const size_t first = unitOf(region, startOf(block));
        unfile(pool, block);
        setBit(region->endBits, first + block->size / kUnit - 1, false);
        block->size -= static_cast<uint32_t>(need);
        setBit(region->endBits, first + block->size / kUnit - 1, true);
        writeSizeCopy(block);
        file(pool, block);
        unsigned char* start = startOf(block) + block->size;
        start[0] = static_cast<unsigned char>(need / kUnit);
        return start;
    }
    if (block->size > PSmallBlockPool::kLargestBlock) {
        return nullptr;
    }
    const size_t size = block->size;
    takeOut(pool, block);
    unsigned char* start = startOf(block);
    start[0] = static_cast<unsigned char>(size / kUnit);
    return start;
}

// The region whose memory holds `address`, or null. Frees come in any order, so the search halves
// the range without branching on the comparisons, which a processor could not predict.
Region* findRegion(const PoolState& pool, const unsigned char* address)
{
    if (pool.regionCount == 0) {
        return nullptr;
    }
    Region* const* base = pool.regions;
    for (size_t n = pool.regionCount; n > 1;) {
        const size_t half = n / 2;
        base = address >= reinterpret_cast<const unsigned char*>(base[half]) ? base + half : base;
        n -= half;
    }
    Region* region = *base;
    return address >= regionMemory(region) && address < regionMemory(region) + region->size ? region
                                                                                            : nullptr;
}

// Files a new region in the address order; false without memory for a longer list.
bool addToRegionList(PoolState& pool, Region* region)
{
    if (pool.regionCount == pool.regionCapacity) {
        const uint32_t capacity = pool.regionCapacity == 0 ? 16 : pool.regionCapacity * 2;
        auto* grown = capacity > pool.regionCapacity
                          ? static_cast<Region**>(PMemory::allocate(capacity * sizeof(Region*)))
                          : nullptr;
        if (grown == nullptr) {
            return false;
        }
        if (pool.regionCount != 0) {
            std::memcpy(static_cast<void*>(grown), pool.regions, pool.regionCount * sizeof(Region*));
        }
        PMemory::freeAligned(pool.regions);
        pool.regions = grown;
        pool.regionCapacity = capacity;
    }
    Region** end = pool.regions + pool.regionCount;
    Region** place = std::upper_bound(pool.regions, end, region);
    std::memmove(static_cast<void*>(place + 1), place, static_cast<size_t>(end - place) * sizeof(Region*));
    *place = region;
    ++pool.regionCount;
    return true;
}

// Adds a region able to serve `need` bytes and answers its single free block; null without memory.
FreeBlock* addRegion(PoolState& pool, size_t need)
{
    size_t size = pool.growthSize < need ? need : pool.growthSize;
    if (size > PSmallBlockPool::kLargestBlock && size > need && size - need < kMinimumBlock) {
        // Neither cut nor taken whole: make the rest large enough to stay a free block.
        size = need + kMinimumBlock;
    }
    const size_t words = (size / kUnit + 63) / 64;
    void* memory = PMemory::allocate(sizeof(Region) + size + 2 * words * sizeof(uint64_t));
    if (memory == nullptr) {
        return nullptr;
    }
    Region* region = static_cast<Region*>(memory);
    region->size = size;
    region->startBits = reinterpret_cast<uint64_t*>(regionMemory(region) + size);
    region->endBits = region->startBits + words;
    std::memset(region->startBits, 0, 2 * words * sizeof(uint64_t));
    if (!addToRegionList(pool, region)) {
        PMemory::freeAligned(memory);
        return nullptr;
    }
    makeFree(pool, region, regionMemory(region), static_cast<uint32_t>(size));
    return reinterpret_cast<FreeBlock*>(regionMemory(region));
}

// A block of `need` bytes from the free blocks, or null when none serves.
unsigned char* takeFreeBlock(PoolState& pool, size_t need)
{
    // Every block of a class below the large one serves the request whole or cut; of the large
    // blocks, one just above the largest whole block may be neither.
    const uint32_t index = firstFilledClass(pool, classOf(need));
    if (index < kLargeClass) {
        return takeFrom(pool, pool.classes[index], need);
    }
    if (index == kLargeClass) {
        for (FreeBlock* block = pool.classes[kLargeClass]; block != nullptr; block = block->next) {
            unsigned char* start = takeFrom(pool, block, need);
            if (start != nullptr) {
                return start;
            }
        }
    }
    return nullptr;
}

bool drainAllCaches(PoolState& pool);

unsigned char* allocateLocked(PoolState& pool, size_t need)
{
    unsigned char* start = takeFreeBlock(pool, need);
    // Blocks kept by threads may merge into one that serves: a region is added only when none does.
    if (start == nullptr && drainAllCaches(pool)) {
        start = takeFreeBlock(pool, need);
    }
    if (start != nullptr) {
        return start;
    }
    FreeBlock* block = addRegion(pool, need);
    return block == nullptr ? nullptr : takeFrom(pool, block, need);
}

// Gives back `size` bytes at `start` of the region, one or more adjacent blocks in use, as one free
// block merged with a free block before and after them.
void freeRange(PoolState& pool, Region* region, unsigned char* start, uint32_t size)
{
    const size_t first = unitOf(region, start);
    const size_t behind = first + size / kUnit;
    if (behind < region->size / kUnit && testBit(region->startBits, behind)) {
        auto* next = reinterpret_cast<FreeBlock*>(start + size);
        takeOut(pool, next);
        size += next->size;
    }
    if (first > 0 && testBit(region->endBits, first - 1)) {
        uint32_t previousSize = 0;
        std::memcpy(&previousSize, start - sizeof(uint32_t), sizeof(uint32_t));
        auto* previous = reinterpret_cast<FreeBlock*>(start - previousSize);
        takeOut(pool, previous);
        start = startOf(previous);
        size += previousSize;
    }
    makeFree(pool, region, start, size);
}

// The region of a pool block being freed, or null (asserting) for a block the pool does not hold or
// one that is free already.
Region* regionToFree(const PoolState& pool, const unsigned char* start)
{
    Region* region = findRegion(pool, start);
    RUVIV_ASSERT(region != nullptr, "PSmallBlockPool::free of a block the pool does not hold");
    if (region == nullptr) {
        return nullptr;
    }
    if (testBit(region->startBits, unitOf(region, start))) {
        RUVIV_ASSERT(false, "PSmallBlockPool::free of a block that is already free");
        return nullptr;
    }
    return region;
}

// Gives a block back and merges it with a free block before and after it.
void freeLocked(PoolState& pool, unsigned char* start)
{
    if (Region* region = regionToFree(pool, start)) {
        freeRange(pool, region, start, static_cast<uint32_t>(size_t(start[0]) * kUnit));
    }
}

// Adjacent blocks of one region being freed together, gathered so that they merge with each other
// before they are filed: a free block is filed once per run, not once per block.
struct FreeRun
{
    Region* region = nullptr;
    unsigned char* start = nullptr;
    uint32_t size = 0;
};

// Adds the block to the run when it borders the run at either end inside the run's region, answering
// true (also for a block that is free already, which is left alone); false when it does not border it.
bool extendRun(FreeRun& run, unsigned char* start, uint32_t size)
{
    if (run.size == 0) {
        return false;
    }
    unsigned char* const memory = regionMemory(run.region);
    const bool after = start == run.start + run.size && start < memory + run.region->size;
    const bool before = !after && start >= memory && start + size == run.start;
    if (!after && !before) {
        return false;
    }
    if (testBit(run.region->startBits, unitOf(run.region, start))) {
        RUVIV_ASSERT(false, "PSmallBlockPool::free of a block that is already free");
        return true;
    }
    if (before) {
        run.start = start;
    }
    run.size += size;
    return true;
}

void flushRun(PoolState& pool, FreeRun& run)
{
    if (run.size != 0) {
        freeRange(pool, run.region, run.start, run.size);
    }
    run = FreeRun{};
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

void freeAllRegions(PoolState& pool)
{
    for (uint32_t i = 0; i < pool.regionCount; ++i) {
        PMemory::freeAligned(pool.regions[i]);
    }
    PMemory::freeAligned(pool.regions);
    pool.regions = nullptr;
    pool.regionCount = 0;
    pool.regionCapacity = 0;
    pool.freeBlockCount = 0;
    std::fill(std::begin(pool.classes), std::end(pool.classes), nullptr);
    std::fill(std::begin(pool.filledClasses), std::end(pool.filledClasses), 0);
}

unsigned char* nextKept(const unsigned char* start)
{
    unsigned char* next = nullptr;
    std::memcpy(&next, start + kUnit, sizeof(next));
    return next;
}

void keep(ThreadCache& cache, unsigned char* start, uint32_t units)
{
    unsigned char* const head = cache.heads[units];
    std::memcpy(start + kUnit, &head, sizeof(head));
    cache.heads[units] = start;
    ++cache.counts[units];
}

// Runs `use` on the owner's lists unless the cache is closed; answers what `use` answered, or false.
template <typename Use> bool useOpenCache(ThreadCache& cache, Use use)
{
    cache.busy.store(true, std::memory_order_relaxed);
    // Only the compiler needs holding back here: the pool's process barrier orders this mark before
    // the test below as seen from the thread that closes the cache.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool used = cache.open.load(std::memory_order_relaxed) && use();
    cache.busy.store(false, std::memory_order_release);
    return used;
}

// A kept block of exactly `units` units, or null (without any lock).
unsigned char* takeKept(ThreadCache& cache, uint32_t units)
{
    unsigned char* start = nullptr;
    useOpenCache(cache, [&] {
        start = cache.heads[units];
        if (start == nullptr) {
            return false;
        }
        cache.heads[units] = nextKept(start);
        --cache.counts[units];
        return true;
    });
    return start;
}

// Keeps a freed block of `units` units, or lets it wait to go back (without any lock); false when
// the cache is closed or full.
bool putKept(ThreadCache& cache, unsigned char* start, uint32_t units)
{
    return useOpenCache(cache, [&] {
        if (cache.counts[units] < kBlocksPerSize) {
            keep(cache, start, units);
            return true;
        }
        if (cache.pendingCount < kPendingFrees) {
            cache.pending[cache.pendingCount++] = start;
            return true;
        }
        return false;
    });
}

// Gives the waiting blocks back to the pool in the order they were freed (mutex held).
void drainPending(PoolState& pool, ThreadCache& cache)
{
    for (uint32_t i = 0; i < cache.pendingCount; ++i) {
        freeLocked(pool, cache.pending[i]);
    }
    cache.pendingCount = 0;
}

// Gives the kept blocks of `units` units back to the pool (mutex held).
void drainSize(PoolState& pool, ThreadCache& cache, uint32_t units)
{
    for (unsigned char* start = cache.heads[units]; start != nullptr;) {
        unsigned char* next = nextKept(start);
        freeLocked(pool, start);
        start = next;
    }
    cache.heads[units] = nullptr;
    cache.counts[units] = 0;
}

// Gives every kept block of the cache back (mutex held); answers whether there was any.
bool drainCache(PoolState& pool, ThreadCache& cache)
{
    bool drained = cache.pendingCount != 0;
    drainPending(pool, cache);
    for (uint32_t units = 0; units < kCachedUnits; ++units) {
        if (cache.counts[units] != 0) {
            drainSize(pool, cache, units);
            drained = true;
        }
    }
    return drained;
}

void waitUntilIdle(const ThreadCache& cache)
{
    for (int spin = 0; cache.busy.load(std::memory_order_acquire); ++spin) {
        if (spin >= 64) {
            std::this_thread::yield();
        }
    }
}

// Closes every open cache and gives its blocks back to the pool (mutex held); answers whether any
// block came back.
bool drainAllCaches(PoolState& pool)
{
    // The caller's own cache is idle while the caller holds the mutex: only the closing of another
    // thread's cache needs the barrier.
    const ThreadCache* own = &threadCache;
    bool closed = false;
    bool closedOther = false;
    for (ThreadCache* cache = pool.caches; cache != nullptr; cache = cache->next) {
        if (cache->open.load(std::memory_order_relaxed)) {
            cache->open.store(false, std::memory_order_relaxed);
            closed = true;
            closedOther = closedOther || cache != own;
        }
    }
    if (!closed) {
        return false;
    }
    if (closedOther) {
        detail::processBarrier();
    }
    bool drained = false;
    for (ThreadCache* cache = pool.caches; cache != nullptr; cache = cache->next) {
        waitUntilIdle(*cache);
        drained = drainCache(pool, *cache) || drained;
    }
    return drained;
}

// Gives the thread's kept blocks back and unlists its cache when the thread ends.
struct CacheRelease
{
    CacheRelease() = default;
    CacheRelease(const CacheRelease&) = delete;
    CacheRelease& operator=(const CacheRelease&) = delete;
    ~CacheRelease()
    {
        PoolState& pool = getPool();
        PScopedMutexLock lock(pool.mutex);
        ThreadCache& cache = threadCache;
        cache.open.store(false, std::memory_order_relaxed);
        drainCache(pool, cache);
        (cache.previous != nullptr ? cache.previous->next : pool.caches) = cache.next;
        if (cache.next != nullptr) {
            cache.next->previous = cache.previous;
        }
        cache.listed = false;
        cache.ended = true;
    }
};

// Lists the calling thread's cache with the pool and opens it (mutex held). Without a process
// barrier on this system no cache is ever opened, and every call takes the mutex.
void openCache(PoolState& pool, ThreadCache& cache)
{
    if (cache.ended || !detail::enableProcessBarrier()) {
        return;
    }
    if (!cache.listed) {
        static thread_local CacheRelease release;
        (void)release;
        cache.previous = nullptr;
        cache.next = pool.caches;
        if (pool.caches != nullptr) {
            pool.caches->previous = &cache;
        }
        pool.caches = &cache;
        cache.listed = true;
    }
    cache.open.store(true, std::memory_order_relaxed);
}

// A pool block freed while the caller's cache is closed or full, or too large to be kept: the
// waiting blocks go back with it, and a closed cache opens again.
void freeSlowly(PoolState& pool, unsigned char* start)
{
    PScopedMutexLock lock(pool.mutex);
    ThreadCache& cache = threadCache;
    drainPending(pool, cache);
    freeLocked(pool, start);
    openCache(pool, cache);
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
    const auto units = static_cast<uint32_t>(need / kUnit);
    if (units < kCachedUnits) {
        unsigned char* kept = takeKept(threadCache, units);
        if (kept != nullptr) {
            return kept + 1;
        }
    }
    PScopedMutexLock lock(pool.mutex);
    unsigned char* start = allocateLocked(pool, need);
    openCache(pool, threadCache);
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
    const uint32_t units = start[0];
    if (units < kCachedUnits && putKept(threadCache, start, units)) {
        return;
    }
    freeSlowly(pool, start);
}

void PSmallBlockPool::freeMany(void* const* blocks, size_t n)
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    // Blocks freed together are mostly neighbours met in address order, either way up (the names of
    // one load or of objects made one after the other): each run of them goes back as one block.
    PScopedMutexLock lock(pool.mutex);
    FreeRun run;
    for (size_t i = 0; i < n; ++i) {
        if (blocks[i] == nullptr) {
            continue;
        }
        unsigned char* start = static_cast<unsigned char*>(blocks[i]) - 1;
        if (freeIfFromHeap(start)) {
            continue;
        }
        const auto size = static_cast<uint32_t>(size_t(start[0]) * kUnit);
        if (extendRun(run, start, size)) {
            continue;
        }
        flushRun(pool, run);
        if (Region* region = regionToFree(pool, start)) {
            run = FreeRun{region, start, size};
        }
    }
    flushRun(pool, run);
}

void PSmallBlockPool::releaseEmptyRegions()
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    PScopedMutexLock lock(pool.mutex);
    drainAllCaches(pool);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pool.regionCount; ++i) {
        Region* region = pool.regions[i];
        auto* block = reinterpret_cast<FreeBlock*>(regionMemory(region));
        if (testBit(region->startBits, 0) && block->size == region->size) {
            takeOut(pool, block);
            PMemory::freeAligned(region);
        } else {
            pool.regions[kept++] = region;
        }
    }
    pool.regionCount = kept;
}

void PSmallBlockPool::terminate()
{
    PoolState& pool = getPool();
    if (!pool.active.load()) {
        return;
    }
    {
        PScopedMutexLock lock(pool.mutex);
        drainAllCaches(pool);
        pool.active.store(false);
        freeAllRegions(pool);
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
    drainAllCaches(pool);
    return pool.freeBlockCount;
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
