/*
 * Exercises a pool that hands out a fixed number of equally sized blocks. The tests follow blocks
 * through allocation and release, checking the order of reuse, the current and peak counts, and
 * the refusal of requests that do not fit. Others fill the blocks with patterns to detect overlap
 * and probe which addresses the pool recognises as its own.
 */
#include "Foundation/FixedMemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(FixedMemoryManager, HandsOutBlocksInAddressOrderThenTheLastReleased)
{
    FixedMemoryManager pool(24, 3);
    void* blocks[3];
    for (void*& block : blocks) {
        block = pool.allocate(24);
        ASSERT_NE(block, nullptr);
    }
    EXPECT_LT(blocks[0], blocks[1]);
    EXPECT_LT(blocks[1], blocks[2]);
    EXPECT_EQ(pool.allocate(1), nullptr) << "all three are in use";
    EXPECT_EQ(pool.getBlocksInUse(), 3);

    pool.release(blocks[1]);
    EXPECT_EQ(pool.getBlocksInUse(), 2);
    // Only one block is free at this point, so the pool has to return it, even for a smaller
    // request.
    EXPECT_EQ(pool.allocate(8), blocks[1]);
    pool.release(blocks[0]);
    pool.release(blocks[2]);
    EXPECT_EQ(pool.allocate(8), blocks[2]) << "the most recently released comes first";
    EXPECT_EQ(pool.allocate(8), blocks[0]);
    EXPECT_EQ(pool.getPeakBlocksInUse(), 3);
    for (void* block : blocks) {
        pool.release(block);
    }
    EXPECT_EQ(pool.getBlocksInUse(), 0);
    EXPECT_EQ(pool.getPeakBlocksInUse(), 3) << "the peak stays";
}

TEST(FixedMemoryManager, RefusesOversizedRequestsWithoutCounting)
{
    FixedMemoryManager pool(16, 2);
    EXPECT_EQ(pool.allocate(17), nullptr);
    EXPECT_EQ(pool.getBlocksInUse(), 0);
    EXPECT_EQ(pool.getPeakBlocksInUse(), 0);
    EXPECT_NE(pool.allocate(16), nullptr);
    // A request for zero bytes still takes a block, the second and last of this pool.
    EXPECT_NE(pool.allocate(0), nullptr);

    FixedMemoryManager empty(16, 0);
    EXPECT_EQ(empty.allocate(1), nullptr);
    EXPECT_FALSE(empty.owns(&empty));
    FixedMemoryManager negative(-4, -1);
    EXPECT_EQ(negative.allocate(0), nullptr);
}

TEST(FixedMemoryManager, BlocksAreAlignedAndKeepTheirBytes)
{
    // Several sizes are not multiples of the alignment, so the pool must pad between blocks.
    for (int size : {1, 3, 8, 13, 64}) {
        SCOPED_TRACE(size);
        FixedMemoryManager pool(size, 5);
        uint8_t* blocks[5];
        for (int i = 0; i < 5; ++i) {
            blocks[i] = static_cast<uint8_t*>(pool.allocate(static_cast<size_t>(size)));
            ASSERT_NE(blocks[i], nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % FixedMemoryManager::kAlignment, 0u);
            // Each block gets its own value, 0xA0 to 0xA4, and all are filled before any is
            // checked, so a later write into an earlier block shows.
            std::memset(blocks[i], 0xA0 + i, static_cast<size_t>(size));
        }
        for (int i = 0; i < 5; ++i) {
            for (int k = 0; k < size; ++k) {
                ASSERT_EQ(blocks[i][k], 0xA0 + i) << "block " << i << " overlaps another";
            }
        }
        pool.release(blocks[2]);
        // These two bytes are the nearest neighbours of the released block on either side.
        EXPECT_EQ(blocks[1][size - 1], 0xA1) << "a release writes only the slot's own link";
        EXPECT_EQ(blocks[3][0], 0xA3);
    }
}

TEST(FixedMemoryManager, OwnsAddressesFromTheFirstSlotToTheLastBlock)
{
    FixedMemoryManager pool(32, 4);
    uint8_t* first = static_cast<uint8_t*>(pool.allocate(1));
    uint8_t* second = static_cast<uint8_t*>(pool.allocate(1));
    // The third block is taken only so that the next call returns the last one.
    pool.allocate(1);
    uint8_t* last = static_cast<uint8_t*>(pool.allocate(1));
    // Each slot starts with a link the size of a pointer, directly before its block. The owned
    // range runs from the first link up to the start of the last block, which is why last + 1 is
    // refused.
    const size_t link = sizeof(void*);
    struct Case
    {
        const char* name;
        const void* address;
        bool owned;
    };
    const Case cases[] = {
        {"first block", first, true},
        {"the first slot's link word", first - link, true},
        {"before the buffer", first - link - 1, false},
        {"inside a middle block", second + 5, true},
        {"the last block", last, true},
        {"inside the last block", last + 1, false},
        {"a stack address", &cases, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pool.owns(c.address), c.owned);
    }
}

} // namespace
