/*
 * Tests a reader-writer lock whose state is one word: a reader sets the bit it passes in, a writer
 * sets kExclusiveBit. One test follows the word step by step on a single thread, one checks that a
 * writer and a reader shut each other out, and one has many threads contend for the lock. The
 * threaded tests run under a watchdog, since a lost wake-up would otherwise hang them.
 */
#include "core/PDatabaseLock.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Ruviv::PReaderWriterLock;

TEST(PReaderWriterLock, ReadersAddBitsAndTheWriterHoldIsRecursive)
{
    PReaderWriterLock lock;
    EXPECT_TRUE(lock.lockShared(0x1));
    EXPECT_TRUE(lock.lockShared(0x4));
    EXPECT_EQ(lock.getReaderBits(), 0x5u);
    lock.unlockShared(0x1);
    EXPECT_EQ(lock.getReaderBits(), 0x4u);
    lock.unlockShared(0x4);
    EXPECT_EQ(lock.getWord(), 0u);

    lock.lockExclusive();
    lock.lockExclusive();
    EXPECT_EQ(lock.getWord(), PReaderWriterLock::kExclusiveBit);
    EXPECT_NE(lock.getOwner(), 0u);
    // Two lockExclusive() calls need two unlocks: the first leaves the bit set, the second clears
    // both word and owner.
    lock.unlockExclusive();
    EXPECT_EQ(lock.getWord(), PReaderWriterLock::kExclusiveBit);
    lock.unlockExclusive();
    EXPECT_EQ(lock.getWord(), 0u);
    EXPECT_EQ(lock.getOwner(), 0u);
}

TEST(PReaderWriterLock, AWriterWaitsForEveryReaderAndReadersForTheWriter)
{
    TestSupport::runWithWatchdog([] {
        PReaderWriterLock lock;
        ASSERT_TRUE(lock.lockShared(0x2));
        std::atomic<bool> writing{false};
        std::thread writer([&] {
            lock.lockExclusive();
            writing = true;
            lock.unlockExclusive();
        });
        // The writer cannot get in while the reader bit is set.
        TestSupport::yieldFor();
        // A writer thread that starts late also leaves the flag false, so slow scheduling cannot
        // fail this check.
        EXPECT_FALSE(writing.load());
        lock.unlockShared(0x2);
        writer.join();
        EXPECT_TRUE(writing.load());

        lock.lockExclusive();
        std::atomic<bool> reading{false};
        std::thread reader([&] {
            lock.lockShared(0x8);
            reading = true;
            lock.unlockShared(0x8);
        });
        TestSupport::yieldFor();
        EXPECT_FALSE(reading.load());
        lock.unlockExclusive();
        reader.join();
        EXPECT_TRUE(reading.load());
        EXPECT_EQ(lock.getWord(), 0u);
    });
}

TEST(PReaderWriterLock, ContendingThreadsLoseNoBitAndNoWakeUp)
{
    TestSupport::runWithWatchdog([] {
        PReaderWriterLock lock;
        constexpr int kReaders = 6;
        constexpr int kWriters = 2;
        constexpr int kRounds = 20000;
        std::atomic<int> faults{0};
        // A plain long, guarded only by the exclusive lock: two writers inside at once could lose
        // an increment and miss the total of 2 * 5000 = 10000.
        long protectedCounter = 0;
        std::vector<std::thread> threads;
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                // Readers 0 to 5 use the bits 0x1 to 0x20, so no reader clears another's.
                uint32_t bit = 1u << r;
                for (int i = 0; i < kRounds; ++i) {
                    lock.lockShared(bit);
                    uint32_t word = lock.getWord();
                    // Other readers' bits may come and go meanwhile, so only this reader's bit and
                    // the writer's are tested.
                    if ((word & bit) == 0 || (word & PReaderWriterLock::kExclusiveBit) != 0) {
                        ++faults;
                    }
                    lock.unlockShared(bit);
                }
            });
        }
        for (int w = 0; w < kWriters; ++w) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds / 4; ++i) {
                    lock.lockExclusive();
                    lock.lockExclusive();
                    // No reader may be inside now, so the whole word is compared.
                    if (lock.getWord() != PReaderWriterLock::kExclusiveBit) {
                        ++faults;
                    }
                    ++protectedCounter;
                    lock.unlockExclusive();
                    lock.unlockExclusive();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(faults.load(), 0);
        EXPECT_EQ(protectedCounter, long{kWriters} * (kRounds / 4));
        EXPECT_EQ(lock.getWord(), 0u);
    });
}

} // namespace
