/*
 * Checks the atomic word operations on one thread first, where each result can be read off
 * exactly, then with several threads working on one word. The threaded cases run inside the
 * watchdog helper and look at the final value only after every thread has been joined. An update
 * that got lost, or two threads let in at once, shows up as a wrong total.
 */
#include "base/PAtomic.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(PAtomic, CompareExchangeReplacesOnlyTheExpectedValue)
{
    uint32_t word = 5;
    EXPECT_FALSE(Ruviv::atomicCompareExchange(&word, 4, 9));
    EXPECT_EQ(word, 5u);
    EXPECT_TRUE(Ruviv::atomicCompareExchange(&word, 5, 9));
    EXPECT_EQ(word, 9u);

    int32_t signedWord = -1;
    EXPECT_TRUE(Ruviv::atomicCompareExchange(&signedWord, -1, 0));
    Ruviv::atomicSubtract(&signedWord, 3);
    EXPECT_EQ(Ruviv::atomicLoad(&signedWord), -3);
    uint32_t wrapping = 1;
    // Unsigned subtraction has no floor at zero: 1 - 2 wraps modulo 2^32 to UINT32_MAX.
    Ruviv::atomicSubtract(&wrapping, 2);
    EXPECT_EQ(wrapping, UINT32_MAX);
}

TEST(PAtomic, AddAndSubtractLoseNothingUnderContention)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kAdders = 4;
        constexpr int kSubtracters = 2;
        constexpr uint32_t kSteps = 50000;
        uint32_t word = 1000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kAdders; ++t) {
            threads.emplace_back([&] {
                for (uint32_t i = 0; i < kSteps; ++i) {
                    Ruviv::atomicAdd(&word, 3);
                }
            });
        }
        for (int t = 0; t < kSubtracters; ++t) {
            threads.emplace_back([&] {
                for (uint32_t i = 0; i < kSteps; ++i) {
                    Ruviv::atomicSubtract(&word, 5);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // 1000 + 4 * 50000 * 3 - 2 * 50000 * 5 = 101000. The word may wrap below zero while the
        // subtracters are ahead, which does no harm because unsigned arithmetic ends at the same
        // sum in any order.
        EXPECT_EQ(word, 1000u + kAdders * kSteps * 3 - kSubtracters * kSteps * 5);
    });
}

// A spin lock on one word guards a plain counter: compare-exchange must let exactly one thread in.
TEST(PAtomic, CompareExchangeGivesMutualExclusion)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kThreads = 4;
        constexpr int kSteps = 20000;
        uint32_t lockWord = 0;
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kSteps; ++i) {
                    while (!Ruviv::atomicCompareExchange(&lockWord, 0, 1)) {
                        std::this_thread::yield();
                    }
                    // A plain increment, so two threads inside the lock together could lose one of
                    // the 80000 steps.
                    ++counter;
                    // Only the holder changes the word from 1, so giving the lock back must
                    // succeed at the first try.
                    EXPECT_TRUE(Ruviv::atomicCompareExchange(&lockWord, 1, 0));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(counter, long(kThreads) * kSteps);
    });
}

} // namespace
