#include "base/PSmallBlockRun.h"

#include "base/PSmallBlockPool.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Ruviv::PSmallBlockPool;
using Ruviv::PSmallBlockRun;

unsigned sizeByteOf(const void* p)
{
    return static_cast<const unsigned char*>(p)[-1];
}

class PSmallBlockRunTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(PSmallBlockPool::initialise(10240), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { PSmallBlockPool::terminate(); }

    static void expectPoolEmpty()
    {
        PSmallBlockPool::releaseEmptyRegions();
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
    }
};

TEST_F(PSmallBlockRunTest, HandsOutBlocksOfThePoolsSizesOneAfterTheOther)
{
    struct Case
    {
        size_t request;
        unsigned units;
    };
    // Each request starts a fresh run, so a block that fills the taken block shows too.
    constexpr Case kCases[] = {
        {0, 4}, {1, 4}, {31, 4}, {32, 5}, {39, 5}, {40, 6}, {1000, 126}, {2038, 255}, {2039, 255}, {2040, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        std::vector<void*> blocks;
        {
            PSmallBlockRun run;
            for (int i = 0; i < 3; ++i) {
                void* p = run.allocate(c.request);
                ASSERT_NE(p, nullptr);
                // A block may take the rest of the taken block with it.
                if (i == 0) {
                    EXPECT_EQ(sizeByteOf(p), c.units);
                } else {
                    EXPECT_GE(sizeByteOf(p), c.units);
                }
                std::memset(p, 0x5A, c.request);
                blocks.push_back(p);
            }
        }
        // Blocks that share a taken block follow each other without a gap.
        if (c.units != 0 && c.units <= 255 / 3) {
            EXPECT_EQ(static_cast<char*>(blocks[1]) - static_cast<char*>(blocks[0]), c.units * 8);
            EXPECT_EQ(static_cast<char*>(blocks[2]) - static_cast<char*>(blocks[1]), c.units * 8);
        }
        for (void* p : blocks) {
            PSmallBlockPool::free(p);
        }
        expectPoolEmpty();
    }
}

TEST_F(PSmallBlockRunTest, ARestTooSmallForABlockGoesWithTheLastOne)
{
    PSmallBlockRun run;
    // 250 of the taken block's 255 units leave 5; a 4-unit block would leave 1, so it takes all 5.
    void* large = run.allocate(1999);
    EXPECT_EQ(sizeByteOf(large), 250u);
    void* last = run.allocate(0);
    EXPECT_EQ(sizeByteOf(last), 5u);
    EXPECT_EQ(static_cast<char*>(last) - static_cast<char*>(large), 250 * 8);
    // The next request takes a block of its own.
    void* next = run.allocate(0);
    EXPECT_EQ(sizeByteOf(next), 4u);
    for (void* p : {large, last, next}) {
        PSmallBlockPool::free(p);
    }
}

// Blocks of several taken blocks, given back in a scrambled order through every free path while the
// run still holds its rest, merge with that rest into wholly free regions.
TEST_F(PSmallBlockRunTest, BlocksFreedThroughEveryPathMergeBackWithTheRest)
{
    std::vector<void*> blocks;
    std::mt19937 random(7);
    {
        PSmallBlockRun run;
        for (int i = 0; i < 500; ++i) {
            const size_t size = random() % 8 == 0 ? random() % 2100 : random() % 40;
            void* p = run.allocate(size);
            ASSERT_NE(p, nullptr);
            std::memset(p, i & 0xFF, size);
            blocks.push_back(p);
        }
        std::shuffle(blocks.begin(), blocks.end(), random);
        const size_t third = blocks.size() / 3;
        for (size_t i = 0; i < third; ++i) {
            PSmallBlockPool::free(blocks[i]);
        }
        PSmallBlockPool::freeMany(blocks.data() + third, third);
        Ruviv::PSmallBlockFreeBatch batch(16);
        for (size_t i = 2 * third; i < blocks.size(); ++i) {
            batch.add(blocks[i]);
        }
    }
    expectPoolEmpty();
}

TEST_F(PSmallBlockRunTest, RunsOfSeveralThreadsKeepTheirBlocksApart)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kThreads = 4;
        constexpr int kBlocks = 3000;
        std::vector<std::vector<unsigned char*>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &made] {
                std::mt19937 random(100 + t);
                PSmallBlockRun run;
                for (int i = 0; i < kBlocks; ++i) {
                    const size_t size = 1 + random() % 60;
                    auto* p = static_cast<unsigned char*>(run.allocate(size));
                    ASSERT_NE(p, nullptr);
                    std::memset(p, t + 1, size);
                    p[size - 1] = 0;
                    // Every other block goes back at once, on the thread that made it.
                    if (i % 2 == 0) {
                        PSmallBlockPool::free(p);
                    } else {
                        made[t].push_back(p);
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // The kept blocks still hold what their thread wrote, and go back on this thread.
        for (int t = 0; t < kThreads; ++t) {
            for (unsigned char* p : made[t]) {
                const size_t length = std::strlen(reinterpret_cast<char*>(p));
                ASSERT_EQ(std::count(p, p + length, t + 1), static_cast<std::ptrdiff_t>(length));
                PSmallBlockPool::free(p);
            }
        }
    });
    expectPoolEmpty();
}

} // namespace
