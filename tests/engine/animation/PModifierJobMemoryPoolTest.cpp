/*
 * Checks a memory pool that cuts large chunks into blocks of multiples of 128 bytes. Chunks are
 * added when a request finds no room, and a released block joins free neighbours so that the space
 * can be used again. The caller must pass the requested size back on release. The tests follow the
 * free bytes, free blocks and chunk count through such cycles.
 */
#include "animation/PModifierJobMemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Ruviv::PModifierJobMemoryPool;

// Each test gets a fresh pool. A failed assertion in SetUp keeps GoogleTest from running the test
// body on a pool that did not start.
class PModifierJobMemoryPoolTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pool.initialise(), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { pool.terminate(); }

    PModifierJobMemoryPool pool;
};

struct SizeCase
{
    size_t size;
    size_t taken;
};
// Sizes are rounded up to the next multiple of 128: 129 needs two units, and 4000 needs 32, since
// 31 units hold only 3968 bytes.
constexpr SizeCase kSizeCases[] = {{1, 128}, {128, 128}, {129, 256}, {4000, 4096}, {32768, 32768}};

TEST_F(PModifierJobMemoryPoolTest, RoundsRequestsToWholeBlocksAlignedTo128)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        void* block = pool.allocate(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
        EXPECT_EQ(pool.getFreeBytes(), pool.getChunkCount() * PModifierJobMemoryPool::kChunkSize - c.taken);
        pool.release(block, c.size);
        // One free block per chunk means that the released piece has merged with the remainder it
        // was cut from.
        EXPECT_EQ(pool.getFreeBlockCount(), pool.getChunkCount());
    }
}

TEST_F(PModifierJobMemoryPoolTest, RefusesEmptyAndOversizedRequests)
{
    EXPECT_EQ(pool.allocate(0), nullptr);
    EXPECT_EQ(pool.allocate(PModifierJobMemoryPool::kChunkSize + 1), nullptr);
    // Refused requests must not add a chunk; this also shows that starting the pool reserves none.
    EXPECT_EQ(pool.getChunkCount(), 0u);
}

TEST_F(PModifierJobMemoryPoolTest, NeighbouringReleasesMergeInEitherOrder)
{
    for (bool forwards : {true, false}) {
        SCOPED_TRACE(forwards ? "first released first" : "second released first");
        uint8_t* first = static_cast<uint8_t*>(pool.allocate(1));
        uint8_t* second = static_cast<uint8_t*>(pool.allocate(200));
        uint8_t* third = static_cast<uint8_t*>(pool.allocate(1));
        ASSERT_EQ(second, first + 128);
        ASSERT_EQ(third, second + 256);
        // The third block holds the rest of the chunk apart from the first two.
        EXPECT_EQ(pool.getFreeBlockCount(), 1u);
        // The sizes follow the pointers, since the release must cover the same 128 or 256 bytes
        // that were taken. The block still in use keeps the freed one apart from the rest or from
        // the third, so two free blocks remain.
        pool.release(forwards ? first : second, forwards ? 1 : 200);
        EXPECT_EQ(pool.getFreeBlockCount(), 2u);
        pool.release(forwards ? second : first, forwards ? 200 : 1);
        // The count stays at 2 because the second release extends the free block beside it (128 +
        // 256 = 384); the third allocation still separates that from the rest.
        EXPECT_EQ(pool.getFreeBlockCount(), 2u);
        // The merged block of 384 bytes takes a request of that size at its old place.
        EXPECT_EQ(pool.allocate(384), first);
        pool.release(first, 384);
        // Releasing the third block closes the last gap and leaves the chunk in one piece, ready
        // for the other order.
        pool.release(third, 1);
        EXPECT_EQ(pool.getFreeBlockCount(), 1u);
        EXPECT_EQ(pool.getFreeBytes(), PModifierJobMemoryPool::kChunkSize);
    }
}

TEST_F(PModifierJobMemoryPoolTest, AddsChunksWhenTheFreeBlocksAreTooSmall)
{
    void* whole = pool.allocate(PModifierJobMemoryPool::kChunkSize);
    ASSERT_NE(whole, nullptr);
    // The first chunk is used up entirely, so even one byte needs a second.
    void* next = pool.allocate(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.getChunkCount(), 2u);
    // More chunks than the first reservation holds.
    void* blocks[12] = {};
    for (void*& block : blocks) {
        block = pool.allocate(PModifierJobMemoryPool::kChunkSize);
        ASSERT_NE(block, nullptr);
    }
    EXPECT_EQ(pool.getChunkCount(), 14u);
    for (void* block : blocks) {
        pool.release(block, PModifierJobMemoryPool::kChunkSize);
    }
    pool.release(next, 1);
    pool.release(whole, PModifierJobMemoryPool::kChunkSize);
    // Released chunks stay with the pool as free space: 1 + 1 + 12 of them are still counted.
    EXPECT_EQ(pool.getFreeBytes(), 14 * PModifierJobMemoryPool::kChunkSize);
}

} // namespace
