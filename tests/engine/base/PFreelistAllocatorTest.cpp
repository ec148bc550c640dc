/*
 * Exercises an allocator for elements of one size, which cuts blocks into elements and keeps the
 * free ones on a list, along with variants that count elements or may be shared by threads.
 * Allocation takes from the front of the list and adds a block when the list is empty; freeing
 * puts the element back at the front. Releasing gives back the blocks that have no element in use
 * and must take their elements off the list as well. The tests follow this through the addresses
 * returned, the block count, and bytes written into elements that are in use.
 */
#include "base/PFreelistAllocator.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Ruviv::PFreelistAllocator;

// Returns the elements in the order they were handed out. From a fresh allocator that order goes
// block by block, so an index divided by the elements per block gives the block; tests below rely
// on this.
std::vector<void*> allocateMany(PFreelistAllocator& freelist, size_t n)
{
    std::vector<void*> elements;
    for (size_t i = 0; i < n; ++i) {
        elements.push_back(freelist.allocate());
        EXPECT_NE(elements.back(), nullptr);
    }
    return elements;
}

TEST(PFreelistAllocator, ElementsHoldALinkAndStayAligned)
{
    struct SizeCase
    {
        size_t requested;
        size_t expected;
    };
    // The element size is at least a pointer, to hold the link while the element is free, and is
    // rounded up to a multiple of it: with 8-byte pointers, 12 becomes 16 and 44 becomes 48.
    constexpr SizeCase kCases[] = {{1, sizeof(void*)}, {4, sizeof(void*)}, {12, 16}, {24, 24}, {44, 48}};
    for (const SizeCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested);
        PFreelistAllocator freelist(c.requested, 5, "Sizes");
        EXPECT_EQ(freelist.getElementSize(), c.expected);
        std::vector<void*> elements = allocateMany(freelist, 12);
        for (void* element : elements) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % alignof(void*), 0u);
            // The link takes up room only while an element is free, so the user may overwrite all
            // the bytes asked for.
            std::memset(element, 0x5A, c.requested);
        }
        // The set drops duplicates, so equal sizes mean that no element was handed out twice.
        EXPECT_EQ(std::set<void*>(elements.begin(), elements.end()).size(), elements.size());
        // 12 elements at 5 per block need three blocks, the last of them partly used.
        EXPECT_EQ(freelist.getBlockCount(), 3u);
    }
}

TEST(PFreelistAllocator, BlockElementsComeInAddressOrderThenTheOldFreeOnes)
{
    PFreelistAllocator freelist(16, 4, "Order");
    void* first = freelist.allocate();
    freelist.free(first);
    // The new block goes in front of the list, so its three elements come out before the one freed
    // just now.
    ASSERT_TRUE(freelist.addBlock(3));
    // The new block's elements in address order, then the element freed earlier, then the rest
    // of the first block.
    char* a = static_cast<char*>(freelist.allocate());
    EXPECT_EQ(freelist.allocate(), a + 16);
    EXPECT_EQ(freelist.allocate(), a + 32);
    EXPECT_EQ(freelist.allocate(), first);
    EXPECT_EQ(freelist.allocate(), static_cast<char*>(first) + 16);
    // An empty block is refused and not counted, and freeing null does nothing, so the count stays
    // at two.
    EXPECT_FALSE(freelist.addBlock(0));
    freelist.free(nullptr);
    EXPECT_EQ(freelist.getBlockCount(), 2u);
}

TEST(PFreelistAllocator, ReleaseWithEveryElementFreeGivesBackAllBlocks)
{
    PFreelistAllocator freelist(32, 8, "AllFree");
    std::vector<void*> elements = allocateMany(freelist, 20);
    // 20 elements at 8 per block fill two blocks and half of a third.
    ASSERT_EQ(freelist.getBlockCount(), 3u);
    // Freed in a scrambled order so elements of the blocks are interleaved in the free list.
    std::reverse(elements.begin(), elements.begin() + 10);
    for (void* element : elements) {
        freelist.free(element);
    }
    freelist.releaseFreeBlocks();
    EXPECT_EQ(freelist.getBlockCount(), 0u);
    // Still usable afterwards.
    void* again = freelist.allocate();
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(freelist.getBlockCount(), 1u);
    // This time one element is still in use, so its block has to stay.
    freelist.releaseFreeBlocks();
    EXPECT_EQ(freelist.getBlockCount(), 1u);
}

TEST(PFreelistAllocator, ReleaseKeepsABlockWithAnElementInUse)
{
    constexpr uint32_t kPerBlock = 6;
    // Which block keeps an element in use, for each case: the first, a middle and the last block.
    for (uint32_t keptBlock : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "block in use " << keptBlock);
        PFreelistAllocator freelist(24, kPerBlock, "OneInUse");
        std::vector<void*> elements = allocateMany(freelist, 3 * kPerBlock);
        ASSERT_EQ(freelist.getBlockCount(), 3u);
        // The third of six elements, so the free list has to be mended with free neighbours on
        // both sides of the one in use.
        void* inUse = elements[keptBlock * kPerBlock + 2];
        std::set<void*> sameBlock(elements.begin() + keptBlock * kPerBlock,
                                  elements.begin() + (keptBlock + 1) * kPerBlock);
        sameBlock.erase(inUse);
        std::memset(inUse, 0xC3, 24);
        for (void* element : elements) {
            if (element != inUse) {
                freelist.free(element);
            }
        }
        // 17 of the 18 elements are free here, and only the block with the remaining one may stay.
        freelist.releaseFreeBlocks();
        EXPECT_EQ(freelist.getBlockCount(), 1u);

        // The other elements of the kept block are allocatable again, and nothing else is.
        std::set<void*> reallocated;
        // Five rounds, one for each element of the kept block apart from the one in use.
        for (uint32_t i = 0; i + 1 < kPerBlock; ++i) {
            reallocated.insert(freelist.allocate());
        }
        EXPECT_EQ(reallocated, sameBlock);
        EXPECT_EQ(freelist.getBlockCount(), 1u);
        unsigned char expected[24];
        std::memset(expected, 0xC3, sizeof expected);
        // Neither the release nor the allocations after it may write into the element in use.
        EXPECT_EQ(std::memcmp(inUse, expected, sizeof expected), 0);

        // The kept block is used up now, so this request has to bring in a second block. An
        // element of a released block left on the list would have been handed out instead, with
        // the count still at one.
        void* fromNewBlock = freelist.allocate();
        EXPECT_EQ(freelist.getBlockCount(), 2u);
        EXPECT_EQ(sameBlock.count(fromNewBlock), 0u);
    }
}

TEST(PFreelistAllocator, ReleaseKeepsPartlyFreeBlocksAmongManyFreeOnes)
{
    PFreelistAllocator freelist(16, 4, "Mixed");
    std::vector<void*> elements = allocateMany(freelist, 40);
    ASSERT_EQ(freelist.getBlockCount(), 10u);
    // Blocks 1, 4 and 9 keep one element each; the rest are wholly free.
    std::set<void*> inUse = {elements[4 + 3], elements[16], elements[36 + 1]};
    // The indices in use are 7, 16 and 37: the last element of block 1, the first of block 4 and
    // the second of block 9, so the kept element sits at a different place in each.
    for (void* element : elements) {
        if (inUse.count(element) == 0) {
            freelist.free(element);
        }
    }
    freelist.releaseFreeBlocks();
    EXPECT_EQ(freelist.getBlockCount(), 3u);
    std::set<void*> reallocated;
    // Three kept blocks with three free elements each give nine allocations without a new block.
    for (int i = 0; i < 9; ++i) {
        reallocated.insert(freelist.allocate());
    }
    EXPECT_EQ(reallocated.size(), 9u);
    EXPECT_EQ(freelist.getBlockCount(), 3u);
    for (void* element : inUse) {
        EXPECT_EQ(reallocated.count(element), 0u);
    }
}

TEST(PFreelistAllocator, DestroyForgetsEverything)
{
    PFreelistAllocator freelist(8, 10, "Destroy");
    allocateMany(freelist, 15);
    // Destroy does not wait for elements to come back: 15 are still out, and their addresses are
    // invalid after this call. The allocator itself can be used again and starts with a new block.
    freelist.destroy();
    EXPECT_EQ(freelist.getBlockCount(), 0u);
    EXPECT_NE(freelist.allocate(), nullptr);
    EXPECT_EQ(freelist.getBlockCount(), 1u);
}

TEST(PCountingFreelistAllocator, CountsLiveAndPeakElements)
{
    Ruviv::PCountingFreelistAllocator freelist(16, 4, "Counting");
    EXPECT_EQ(freelist.getLiveCount(), 0u);
    EXPECT_EQ(freelist.getPeakCount(), 0u);
    std::vector<void*> elements;
    for (int i = 0; i < 5; ++i) {
        elements.push_back(freelist.allocate());
    }
    freelist.free(elements[0]);
    freelist.free(elements[1]);
    // Freeing null must not lower the live count: five allocated and two freed leave three.
    freelist.free(nullptr);
    EXPECT_EQ(freelist.getLiveCount(), 3u);
    EXPECT_EQ(freelist.getPeakCount(), 5u);
    elements.push_back(freelist.allocate());
    EXPECT_EQ(freelist.getLiveCount(), 4u);
    // Four live elements stay below the earlier peak of five, so the peak does not move; three
    // more make seven and raise it.
    EXPECT_EQ(freelist.getPeakCount(), 5u);
    for (int i = 0; i < 3; ++i) {
        elements.push_back(freelist.allocate());
    }
    EXPECT_EQ(freelist.getLiveCount(), 7u);
    EXPECT_EQ(freelist.getPeakCount(), 7u);
    freelist.destroy();
    EXPECT_EQ(freelist.getLiveCount(), 0u);
    // Destroy sets the live count to zero but keeps the peak, so it can still be read afterwards.
    EXPECT_EQ(freelist.getPeakCount(), 7u);
}

TEST(PThreadSafeFreelistAllocator, HandsEachElementToOneThreadAtATime)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kThreads = 4;
        constexpr int kRounds = 2000;
        // Holding 16 elements at 10 per block spreads each thread over at least two blocks, which
        // mixes the threads' elements within blocks.
        constexpr int kHeld = 16;
        Ruviv::PThreadSafeFreelistAllocator freelist(sizeof(uint64_t) * 2, 10, "Shared");
        std::atomic<int> conflicts{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread has its own mark. An element given to two threads at once would show
                // the other thread's mark or another round when it is checked before being freed.
                const uint64_t mark = 0x1000u + t;
                for (int round = 0; round < kRounds; ++round) {
                    uint64_t* held[kHeld];
                    for (uint64_t*& element : held) {
                        element = static_cast<uint64_t*>(freelist.allocate());
                        if (element == nullptr) {
                            ++failures;
                            return;
                        }
                        element[0] = mark;
                        element[1] = static_cast<uint64_t>(round);
                    }
                    for (uint64_t* element : held) {
                        if (element[0] != mark || element[1] != static_cast<uint64_t>(round)) {
                            ++conflicts;
                        }
                        freelist.free(element);
                    }
                    // Each thread releases once every 100 rounds, at its own offset: thread 2 does
                    // so in rounds 2, 102, ..., 1902. The others usually hold elements at that
                    // moment, and the blocks of those elements must survive.
                    if (round % 100 == t) {
                        freelist.releaseFreeBlocks();
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(conflicts.load(), 0);
        EXPECT_EQ(failures.load(), 0);
        // Every thread has freed what it held, so this release must leave no block behind.
        freelist.releaseFreeBlocks();
        EXPECT_EQ(freelist.getBlockCount(), 0u);
    });
}

} // namespace
