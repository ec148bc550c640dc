#include "base/PFrameAllocator.h"
#include "base/PFreelistAllocator.h"
#include "base/PScratchHeap.h"

#include <benchmark/benchmark.h>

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

} // namespace
