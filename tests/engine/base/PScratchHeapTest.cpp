/*
 * Drives a chunked scratch allocator through its public calls and checks which chunks a run of
 * requests creates, where the returned pointers lie and how reset lets the same chunks serve
 * again. Most checks compare the chain as a list of capacities in chain order, so a new or moved
 * chunk is checked for place as well as size. Fill patterns written into the returned memory show
 * whether allocations overlap.
 */
#include "base/PScratchHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Ruviv::PScratchHeap;

std::vector<size_t> chainCapacities(const PScratchHeap& heap)
{
    std::vector<size_t> capacities;
    for (uint32_t i = 0; i < heap.getChunkCount(); ++i) {
        capacities.push_back(heap.getChunkCapacity(i));
    }
    return capacities;
}

TEST(PScratchHeap, CeilLog2CountsTheBitsOfVMinusOne)
{
    struct Case
    {
        size_t v;
        uint32_t bits;
    };
    // For 4096, v - 1 is 4095, which has 12 bits; for 4097 it is 4096, which has 13. Zero needs
    // its own row because 0 - 1 wraps round in size_t.
    constexpr Case kCases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {4096, 12}, {4097, 13}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "v " << c.v);
        EXPECT_EQ(Ruviv::ceilLog2(c.v), c.bits);
    }
}

TEST(PScratchHeap, RequestsLargerThanEveryChunkGetTheNextPowerOfTwo)
{
    struct Case
    {
        size_t request;
        std::vector<size_t> chain;
    };
    const Case kCases[] = {
        {1, {4096}},
        {4096, {4096}},
        {4097, {8192}},
        {20000, {32768}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        PScratchHeap heap(4096, 16);
        void* p = heap.allocate(c.request);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, c.request);
        EXPECT_EQ(chainCapacities(heap), c.chain);
        EXPECT_TRUE(heap.isConsistent());
    }
    // A second chunk is added only when no chunk has room; it goes behind the first.
    PScratchHeap heap(4096, 16);
    char* a = static_cast<char*>(heap.allocate(1000));
    // 1000 is rounded up to 1008, the next multiple of 16, so the second block starts there.
    EXPECT_EQ(heap.allocate(3000), a + 1008);
    heap.allocate(10000);
    EXPECT_EQ(chainCapacities(heap), (std::vector<size_t>{4096, 16384}));
    // The first chunk has used 1008 + 3008 = 4016 bytes, so exactly 80 remain. They must still be
    // found after the larger chunk was added.
    EXPECT_EQ(heap.allocate(80), a + 4016);
    EXPECT_EQ(heap.getChunkCount(), 2u);
    EXPECT_EQ(heap.allocate(PScratchHeap::kMaximumAllocation + 1), nullptr);
}

TEST(PScratchHeap, AllocationsStartAtTheAlignment)
{
    struct Case
    {
        size_t alignment;
        size_t step;
    };
    // Each allocation of 3 bytes is rounded up to the alignment.
    constexpr Case kCases[] = {{1, 3}, {16, 16}, {64, 64}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment);
        PScratchHeap heap(256, c.alignment);
        char* previous = static_cast<char*>(heap.allocate(3));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(previous) % c.alignment, 0u);
        char* next = static_cast<char*>(heap.allocate(3));
        EXPECT_EQ(next, previous + c.step);
        EXPECT_TRUE(heap.isConsistent());
    }
}

TEST(PScratchHeap, ResetReusesChunksInChainOrder)
{
    PScratchHeap heap(4096, 16);
    void* first[3];
    for (void*& p : first) {
        p = heap.allocate(4096);
    }
    ASSERT_EQ(heap.getChunkCount(), 3u);
    heap.reset();
    // Each request filled a whole chunk, so getting the same pointers in the same order shows that
    // reset keeps the chunks and starts again at the first.
    for (void* p : first) {
        EXPECT_EQ(heap.allocate(4096), p);
    }
    EXPECT_EQ(heap.getChunkCount(), 3u);
    EXPECT_TRUE(heap.isConsistent());
}

TEST(PScratchHeap, ResetMovesALargeEnoughChunkToTheCursor)
{
    PScratchHeap heap(4096, 16);
    char* small = static_cast<char*>(heap.allocate(4096));
    char* large = static_cast<char*>(heap.allocate(8000));
    ASSERT_EQ(chainCapacities(heap), (std::vector<size_t>{4096, 8192}));
    heap.reset();
    // The first unused chunk is too small, so the later 8192 chunk is moved in front of it.
    EXPECT_EQ(heap.allocate(5000), large);
    EXPECT_EQ(chainCapacities(heap), (std::vector<size_t>{8192, 4096}));
    // The small chunk now follows the cursor and is reused rather than a new one allocated.
    EXPECT_EQ(heap.allocate(4000), small);
    // The 5000 bytes took 5008 of the large chunk and left 3184, too few for 4000, so the small
    // chunk had to serve that request.
    EXPECT_EQ(heap.getChunkCount(), 2u);
    // Nothing left that holds 4096: a new chunk goes in behind the ones used.
    heap.allocate(4096);
    EXPECT_EQ(chainCapacities(heap), (std::vector<size_t>{8192, 4096, 4096}));
    EXPECT_TRUE(heap.isConsistent());
}

TEST(PScratchHeap, StaysConsistentOverRandomUse)
{
    PScratchHeap heap(4096, 16);
    // The fixed seed makes each run use the same sequence, so a failing step can be reproduced.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    struct Allocation
    {
        unsigned char* p;
        size_t n;
        unsigned char fill;
    };
    std::vector<Allocation> live;
    for (int step = 0; step < 5000; ++step) {
        if (next() % 200 == 0) {
            // Every allocation since the last reset must still hold its own pattern.
            for (const Allocation& a : live) {
                for (size_t i = 0; i < a.n; ++i) {
                    ASSERT_EQ(a.p[i], a.fill) << "step " << step;
                }
            }
            live.clear();
            heap.reset();
        } else {
            uint32_t r = next();
            // Sizes are mostly below 700, but a multiple of 8 can give up to 19999, well past one
            // 4096 chunk. Zero can occur too and must still give a pointer.
            size_t n = r % 8 == 0 ? r % 20000 : r % 700;
            auto* p = static_cast<unsigned char*>(heap.allocate(n));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            // The low byte of the step differs between consecutive steps, so a block running into
            // its neighbour changes the pattern.
            unsigned char fill = static_cast<unsigned char>(step);
            std::memset(p, fill, n);
            live.push_back({p, n, fill});
        }
        ASSERT_TRUE(heap.isConsistent()) << "step " << step;
    }
    // Blocks allocated after the last reset have not been checked in the loop.
    for (const Allocation& a : live) {
        for (size_t i = 0; i < a.n; ++i) {
            ASSERT_EQ(a.p[i], a.fill);
        }
    }
    heap.destroy();
    EXPECT_EQ(heap.getChunkCount(), 0u);
    EXPECT_NE(heap.allocate(16), nullptr);
}

TEST(PScratchHeap, GlobalHeapUsesFourKilobyteChunks)
{
    PScratchHeap& heap = Ruviv::getGlobalScratchHeap();
    EXPECT_EQ(&heap, &Ruviv::getGlobalScratchHeap());
    // Chunks left by earlier use of the shared heap would change the chain expected below.
    heap.destroy();
    void* p = heap.allocate(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(chainCapacities(heap), (std::vector<size_t>{4096}));
    heap.destroy();
}

} // namespace
