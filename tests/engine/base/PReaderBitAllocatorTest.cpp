/*
 * Checks an allocator that hands each reader one bit of a 32-bit mask. Bit 31 is set from the
 * start and never handed out, which leaves 31 bits; a take with none free blocks until giveBack
 * frees one. The threaded tests run under a watchdog, since a missed wake-up would show as a join
 * that never returns.
 */
#include "base/PReaderBitAllocator.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Ruviv::PReaderBitAllocator;

TEST(PReaderBitAllocator, HandsOutTheLowestFreeBitAndNeverBit31)
{
    PReaderBitAllocator allocator;
    EXPECT_EQ(allocator.getMask(), 0x80000000u);
    std::vector<uint32_t> bits;
    for (uint32_t i = 0; i < PReaderBitAllocator::kBitCount; ++i) {
        bits.push_back(allocator.take());
        EXPECT_EQ(bits.back(), 1u << i);
    }
    EXPECT_EQ(allocator.getMask(), 0xFFFFFFFFu);
    // Given back as 4 then 2 but taken as 2 then 4: the lowest free bit wins, not the one freed
    // last or first.
    allocator.giveBack(1u << 4);
    allocator.giveBack(1u << 2);
    EXPECT_EQ(allocator.take(), 1u << 2);
    EXPECT_EQ(allocator.take(), 1u << 4);
    for (uint32_t bit : bits) {
        allocator.giveBack(bit);
    }
    EXPECT_EQ(allocator.getMask(), 0x80000000u);
}

TEST(PReaderBitAllocator, AThirtySecondHoldWaitsUntilABitIsGivenBack)
{
    TestSupport::runWithWatchdog([] {
        PReaderBitAllocator allocator;
        for (uint32_t i = 0; i < PReaderBitAllocator::kBitCount; ++i) {
            allocator.take();
        }
        std::atomic<bool> started{false};
        std::atomic<uint32_t> got{0};
        std::thread waiter([&] {
            started = true;
            got = allocator.take();
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        // No bit is free, so this holds whether the waiter is already asleep or has only just
        // started; 0 means it has got nothing yet.
        EXPECT_EQ(got.load(), 0u);
        allocator.giveBack(1u << 7);
        waiter.join();
        EXPECT_EQ(got.load(), 1u << 7);
        EXPECT_EQ(allocator.getMask(), 0xFFFFFFFFu);
    });
}

TEST(PReaderBitAllocator, ThreadsNeverHoldTheSameBit)
{
    TestSupport::runWithWatchdog([] {
        PReaderBitAllocator allocator;
        std::atomic<uint32_t> held{0};
        std::atomic<bool> clash{false};
        std::vector<std::thread> threads;
        // Forty threads compete for 31 bits, so some takes may have to wait.
        for (int t = 0; t < 40; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    uint32_t bit = allocator.take();
                    // fetch_or returns the mask from before, so finding the bit already there
                    // means another thread holds it too.
                    if ((held.fetch_or(bit) & bit) != 0) {
                        clash = true;
                    }
                    // The bit must leave held before it is given back; otherwise the next thread
                    // to take it could find it still marked and report a false clash.
                    held.fetch_and(~bit);
                    allocator.giveBack(bit);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_FALSE(clash.load());
        EXPECT_EQ(allocator.getMask(), 0x80000000u);
    });
}

// Several takes wait on a full allocator at once: each bit given back goes to one of them, and
// none of them sleeps through the bit meant for it.
TEST(PReaderBitAllocator, EveryWaitingTakeGetsOneOfTheBitsGivenBack)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kWaiters = 4;
        PReaderBitAllocator allocator;
        for (uint32_t i = 0; i < PReaderBitAllocator::kBitCount; ++i) {
            allocator.take();
        }
        std::atomic<uint32_t> got{0};
        std::atomic<int> done{0};
        std::vector<std::thread> waiters;
        for (int t = 0; t < kWaiters; ++t) {
            waiters.emplace_back([&] {
                got.fetch_or(allocator.take());
                ++done;
            });
        }
        // Four bits for four waiters, spread over the mask and including bit 30, the highest that
        // can be handed out.
        const uint32_t givenBack = (1u << 3) | (1u << 11) | (1u << 19) | (1u << 30);
        for (uint32_t bit = 1; bit != PReaderBitAllocator::kExclusiveBit; bit <<= 1) {
            if ((givenBack & bit) != 0) {
                allocator.giveBack(bit);
            }
        }
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        EXPECT_EQ(done.load(), kWaiters);
        // Four takes can only add up to these four bits if each waiter got a different one.
        EXPECT_EQ(got.load(), givenBack);
        EXPECT_EQ(allocator.getMask(), 0xFFFFFFFFu);
    });
}

} // namespace
