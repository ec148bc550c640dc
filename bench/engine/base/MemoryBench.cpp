#include "base/PFrameAllocator.h"
#include "base/PFreelistAllocator.h"
#include "base/PScratchHeap.h"
#include "base/PSmallBlockPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Object-sized elements as a database class slot would hold them: allocate a batch, free it all.
constexpr size_t kElementSize = 64;

void BM_FreelistAllocateFree(benchmark::State& state)
{
    const size_t batch = static_cast<size_t>(state.range(0));
    Ruviv::PFreelistAllocator freelist(kElementSize, 100, "Bench");
    std::vector<void*> elements(batch);
    for (auto _ : state) {
        for (void*& element : elements) {
            element = freelist.allocate();
        }
        benchmark::DoNotOptimize(elements.data());
        for (void* element : elements) {
            freelist.free(element);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_FreelistAllocateFree)->Range(64, 16384);

void BM_ThreadSafeFreelistAllocateFree(benchmark::State& state)
{
    const size_t batch = static_cast<size_t>(state.range(0));
    Ruviv::PThreadSafeFreelistAllocator freelist(kElementSize, 100, "Bench");
    std::vector<void*> elements(batch);
    for (auto _ : state) {
        for (void*& element : elements) {
            element = freelist.allocate();
        }
        benchmark::DoNotOptimize(elements.data());
        for (void* element : elements) {
            freelist.free(element);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_ThreadSafeFreelistAllocateFree)->Range(64, 16384);

void BM_MallocFree(benchmark::State& state)
{
    const size_t batch = static_cast<size_t>(state.range(0));
    std::vector<void*> elements(batch);
    for (auto _ : state) {
        for (void*& element : elements) {
            element = std::malloc(kElementSize);
        }
        benchmark::DoNotOptimize(elements.data());
        for (void* element : elements) {
            std::free(element);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_MallocFree)->Range(64, 16384);

// Releasing the blocks of a freelist whose elements were freed in scrambled order.
void BM_FreelistReleaseFreeBlocks(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    Ruviv::PFreelistAllocator freelist(kElementSize, 100, "Bench");
    std::vector<void*> elements(count);
    for (auto _ : state) {
        for (void*& element : elements) {
            element = freelist.allocate();
        }
        for (size_t i = 0; i < count; i += 2) {
            freelist.free(elements[i]);
        }
        for (size_t i = 1; i < count; i += 2) {
            freelist.free(elements[i]);
        }
        freelist.releaseFreeBlocks();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_FreelistReleaseFreeBlocks)->Range(1000, 100000);

// A frame's worth of small per-frame allocations of mixed sizes, then the next frame.
void BM_PerFrameAllocate(benchmark::State& state)
{
    const int perFrame = static_cast<int>(state.range(0));
    if (Ruviv::initialiseFrameAllocator(16384) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("frame allocator could not be set up");
        return;
    }
    constexpr size_t kSizes[] = {16, 48, 24, 200, 64, 8, 96, 32};
    for (auto _ : state) {
        Ruviv::beginFrameAllocation();
        for (int i = 0; i < perFrame; ++i) {
            benchmark::DoNotOptimize(Ruviv::perFrameAllocate(kSizes[i % 8]));
        }
    }
    Ruviv::terminateFrameAllocator();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perFrame));
}
BENCHMARK(BM_PerFrameAllocate)->Range(64, 8192);

// Per-traversal scratch use: many small records, then a reset.
void BM_ScratchAllocateReset(benchmark::State& state)
{
    const int perReset = static_cast<int>(state.range(0));
    Ruviv::PScratchHeap heap(4096, 16);
    for (auto _ : state) {
        heap.reset();
        for (int i = 0; i < perReset; ++i) {
            benchmark::DoNotOptimize(heap.allocate(16 + (i % 5) * 24));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perReset));
}
BENCHMARK(BM_ScratchAllocateReset)->Range(64, 8192);

// Mixed small sizes as names and text copies ask for them: 8 to 199 bytes.
size_t mixedSize(uint32_t i)
{
    return 8 + (i * 2654435761u >> 7) % 192;
}

constexpr uint32_t kHoles = 10000;

// Takes 2 * kHoles blocks of mixed sizes and gives every second one back, leaving kHoles free holes of
// mixed sizes between blocks in use; `release` frees what was kept.
template <typename Allocate, typename Free> class Holes
{
public:
    Holes(Allocate allocate, Free release) : release(release)
    {
        std::vector<void*> taken(2 * kHoles);
        for (uint32_t i = 0; i < taken.size(); ++i) {
            taken[i] = allocate(mixedSize(i));
        }
        for (uint32_t i = 0; i < taken.size(); ++i) {
            if (i % 2 == 0) {
                release(taken[i]);
            } else {
                kept.push_back(taken[i]);
            }
        }
    }
    ~Holes()
    {
        for (void* p : kept) {
            release(p);
        }
    }
    Holes(const Holes&) = delete;
    Holes& operator=(const Holes&) = delete;

private:
    Free release;
    std::vector<void*> kept;
};

// One allocation of a mixed size and its free, with kHoles free holes of mixed sizes in the heap.
template <typename Allocate, typename Free>
void allocateAmongHoles(benchmark::State& state, Allocate allocate, Free release)
{
    Holes<Allocate, Free> holes(allocate, release);
    uint32_t i = 0;
    std::vector<void*> batch(64);
    for (auto _ : state) {
        for (void*& p : batch) {
            p = allocate(mixedSize(i++));
        }
        benchmark::DoNotOptimize(batch.data());
        for (void* p : batch) {
            release(p);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
}

// Frees of a batch of 10,000 blocks of mixed sizes, in the order they were allocated or scrambled;
// the allocations are not timed.
template <typename Allocate, typename Free>
void freeBatch(benchmark::State& state, bool scrambled, Allocate allocate, Free release)
{
    std::vector<void*> batch(10000);
    std::vector<uint32_t> order(batch.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = scrambled ? (i * 7919u) % static_cast<uint32_t>(order.size()) : i;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < batch.size(); ++i) {
            batch[i] = allocate(mixedSize(i));
        }
        state.ResumeTiming();
        for (uint32_t i : order) {
            release(batch[i]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
}

// The pool set up for one benchmark, torn down after it.
struct ScopedPool
{
    ScopedPool() { (void)Ruviv::PSmallBlockPool::initialise(65536); }
    ~ScopedPool() { Ruviv::PSmallBlockPool::terminate(); }
};

auto poolAllocate = [](size_t n) { return Ruviv::PSmallBlockPool::allocate(n); };
auto poolFree = [](void* p) { Ruviv::PSmallBlockPool::free(p); };
auto heapAllocate = [](size_t n) { return std::malloc(n); };
auto heapFree = [](void* p) { std::free(p); };

void BM_SmallBlockPoolAllocateAmongHoles(benchmark::State& state)
{
    ScopedPool pool;
    allocateAmongHoles(state, poolAllocate, poolFree);
}
BENCHMARK(BM_SmallBlockPoolAllocateAmongHoles);

void BM_MallocAmongHoles(benchmark::State& state)
{
    allocateAmongHoles(state, heapAllocate, heapFree);
}
BENCHMARK(BM_MallocAmongHoles);

void BM_SmallBlockPoolFree(benchmark::State& state)
{
    ScopedPool pool;
    freeBatch(state, state.range(0) != 0, poolAllocate, poolFree);
}
BENCHMARK(BM_SmallBlockPoolFree)->ArgName("scrambled")->Arg(0)->Arg(1);

void BM_HeapFree(benchmark::State& state)
{
    freeBatch(state, state.range(0) != 0, heapAllocate, heapFree);
}
BENCHMARK(BM_HeapFree)->ArgName("scrambled")->Arg(0)->Arg(1);

} // namespace
