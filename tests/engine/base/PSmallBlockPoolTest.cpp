#include "base/PSmallBlockPool.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <semaphore>
#include <random>
#include <thread>
#include <vector>

namespace {

using Ruviv::PSmallBlockPool;

unsigned sizeByteOf(const void* p)
{
    return static_cast<const unsigned char*>(p)[-1];
}

// Each test runs on a freshly initialised pool and leaves it terminated.
class PSmallBlockPoolTest : public testing::Test
{
protected:
    void start(uint32_t growthSize)
    {
        ASSERT_EQ(PSmallBlockPool::initialise(growthSize), Ruviv::PE_RESULT_NO_ERROR);
    }
    void TearDown() override { PSmallBlockPool::terminate(); }
};

TEST_F(PSmallBlockPoolTest, RoundsRequestsToUnitsWithASizeByte)
{
    start(10240);
    struct Case
    {
        size_t request;
        unsigned units;
    };
    constexpr Case kCases[] = {
        {0, 4},      {1, 4},      {31, 4},     {32, 5},   {39, 5},   {40, 6},
        {1000, 126}, {2038, 255}, {2039, 255}, {2040, 0}, {5000, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        void* p = PSmallBlockPool::allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(sizeByteOf(p), c.units);
        std::memset(p, 0x5A, c.request);
        PSmallBlockPool::free(p);
    }
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
}

TEST_F(PSmallBlockPoolTest, BlocksAreCutFromTheEndOfAFreeBlock)
{
    start(96);
    void* a = PSmallBlockPool::allocate(0);
    void* b = PSmallBlockPool::allocate(0);
    EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 32);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    PSmallBlockPool::free(a);
    PSmallBlockPool::free(b);
}

TEST_F(PSmallBlockPoolTest, TakesTheWholeBlockWhenTheRestCannotHoldAFreeRecord)
{
    start(64);
    // 40 of 64 bytes would leave 24, too little for a free record: the block is handed out whole.
    void* p = PSmallBlockPool::allocate(39);
    EXPECT_EQ(sizeByteOf(p), 8u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
    PSmallBlockPool::free(p);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
}

TEST_F(PSmallBlockPoolTest, SkipsFreeBlocksThatCanBeNeitherCutNorTakenWhole)
{
    start(2080);
    // The region's first block is cut to 2048 bytes: too large for the size byte, and cutting 2040
    // would leave 8.
    void* small = PSmallBlockPool::allocate(31);
    void* large = PSmallBlockPool::allocate(PSmallBlockPool::kLargestPoolRequest);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(sizeByteOf(large), 255u);
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 2u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 2u);
    PSmallBlockPool::free(small);
    PSmallBlockPool::free(large);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);

    // The same shape when a fresh region is added for the request: it is made large enough.
    PSmallBlockPool::terminate();
    start(2048);
    void* fromNewRegion = PSmallBlockPool::allocate(PSmallBlockPool::kLargestPoolRequest);
    ASSERT_NE(fromNewRegion, nullptr);
    EXPECT_EQ(sizeByteOf(fromNewRegion), 255u);
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    PSmallBlockPool::free(fromNewRegion);
}

TEST_F(PSmallBlockPoolTest, RequestsLargerThanTheGrowthSizeGetTheirOwnRegion)
{
    start(0);
    void* p = PSmallBlockPool::allocate(1500);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sizeByteOf(p), 188u);
    std::memset(p, 1, 1500);
    PSmallBlockPool::free(p);
}

// Three neighbours merge into one block spanning the region, also when nothing counted the free
// blocks between the frees and the next request.
TEST_F(PSmallBlockPoolTest, FreedBlockMergesWithBothNeighbours)
{
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counted between the frees" : "not counted");
        start(96);
        void* a = PSmallBlockPool::allocate(0);
        void* b = PSmallBlockPool::allocate(0);
        void* c = PSmallBlockPool::allocate(0);
        ASSERT_EQ(PSmallBlockPool::getRegionCount(), 1u);
        PSmallBlockPool::free(a);
        PSmallBlockPool::free(c);
        if (counted) {
            EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 2u);
        }
        PSmallBlockPool::free(b);
        if (counted) {
            EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
        }

        // The merged block spans the region: a 96-byte request fits without a new region.
        void* whole = PSmallBlockPool::allocate(95);
        EXPECT_EQ(whole, c);
        EXPECT_EQ(sizeByteOf(whole), 12u);
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
        PSmallBlockPool::free(whole);
        PSmallBlockPool::terminate();
    }
}

TEST_F(PSmallBlockPoolTest, ReleasesOnlyWhollyFreeRegions)
{
    start(64);
    void* first = PSmallBlockPool::allocate(0);
    void* second = PSmallBlockPool::allocate(0);
    void* third = PSmallBlockPool::allocate(0);
    ASSERT_EQ(PSmallBlockPool::getRegionCount(), 2u);
    PSmallBlockPool::free(third);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
    PSmallBlockPool::free(first);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
    PSmallBlockPool::free(second);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
}

TEST_F(PSmallBlockPoolTest, FreesAfterTerminateAreIgnored)
{
    start(10240);
    void* p = PSmallBlockPool::allocate(10);
    void* q = PSmallBlockPool::allocate(20);
    PSmallBlockPool::terminate();
    // The region is gone: reading the size byte would be a use after free.
    PSmallBlockPool::free(p);
    void* both[] = {p, q};
    PSmallBlockPool::freeMany(both, 2);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::allocate(10), nullptr);

    start(10240);
    void* again = PSmallBlockPool::allocate(10);
    EXPECT_NE(again, nullptr);
    PSmallBlockPool::free(again);
}

TEST_F(PSmallBlockPoolTest, FreeManySkipsNullsAndHandlesHeapBlocks)
{
    start(10240);
    void* blocks[] = {PSmallBlockPool::allocate(5), nullptr, PSmallBlockPool::allocate(3000), nullptr,
                      PSmallBlockPool::allocate(100)};
    ASSERT_EQ(sizeByteOf(blocks[2]), 0u);
    PSmallBlockPool::freeMany(blocks, 5);
    PSmallBlockPool::free(nullptr);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
}

// Neighbours freed together merge into one free block whichever way up they come, around blocks still
// held, nulls and heap blocks, and never across regions. Blocks are numbered by address; growth 192
// holds six 32-byte blocks in one region, growth 64 two in each of three.
TEST_F(PSmallBlockPoolTest, FreeManyMergesNeighboursInAnyOrder)
{
    struct OrderCase
    {
        uint32_t growth;
        std::vector<int> freed;
        uint32_t freeBlocks;
    };
    const OrderCase kCases[] = {
        {192, {0, 1, 2, 3, 4, 5}, 1}, {192, {5, 4, 3, 2, 1, 0}, 1},   {192, {0, 2, 4, 1, 3, 5}, 1},
        {192, {2, 3, 1, 4, 0, 5}, 1}, {192, {0, 1, 2, 4, 5}, 2},      {192, {5, 4, 2, 1, 0}, 2},
        {192, {1, 2, 3, 4}, 1},       {192, {0, -1, 1, 2, -2, 3}, 1}, {64, {0, 1, 2, 3, 4, 5}, 3},
        {64, {5, 4, 3, 2, 1, 0}, 3},  {64, {1, 2, 3, 4}, 3},
    };
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "growth " << c.growth << ", case " << (&c - kCases));
        start(c.growth);
        std::vector<void*> blocks;
        for (int i = 0; i < 6; ++i) {
            blocks.push_back(PSmallBlockPool::allocate(0));
            ASSERT_NE(blocks.back(), nullptr);
        }
        std::sort(blocks.begin(), blocks.end());
        ASSERT_EQ(PSmallBlockPool::getRegionCount(), 192 / c.growth == 1 ? 1u : 3u);
        // -1 stands for a null, -2 for a block from the heap.
        std::vector<void*> batch;
        std::vector<bool> held(blocks.size(), true);
        for (int index : c.freed) {
            batch.push_back(index >= 0    ? blocks[index]
                            : index == -1 ? nullptr
                                          : PSmallBlockPool::allocate(3000));
            if (index >= 0) {
                held[index] = false;
            }
        }
        PSmallBlockPool::freeMany(batch.data(), batch.size());
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), c.freeBlocks);

        for (size_t i = 0; i < blocks.size(); ++i) {
            if (held[i]) {
                PSmallBlockPool::free(blocks[i]);
            }
        }
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), PSmallBlockPool::getRegionCount());
        PSmallBlockPool::releaseEmptyRegions();
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
        PSmallBlockPool::terminate();
    }
}

TEST_F(PSmallBlockPoolTest, FreeBatchFreesWhenFullAndOnDestruction)
{
    start(96);
    {
        Ruviv::PSmallBlockFreeBatch batch(3);
        void* a = PSmallBlockPool::allocate(0);
        void* b = PSmallBlockPool::allocate(0);
        void* c = PSmallBlockPool::allocate(0);
        batch.add(a);
        batch.add(nullptr);
        batch.add(b);
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
        batch.add(c);
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
        batch.add(PSmallBlockPool::allocate(0));
        batch.add(PSmallBlockPool::allocate(4000));
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    }
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);

    start(96);
    Ruviv::PSmallBlockFreeBatch immediate(0);
    immediate.add(PSmallBlockPool::allocate(0));
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
}

// Thousands of holes of mixed sizes, freed in a scrambled order: no block overlaps another while
// held, and once all are back every neighbour has merged, so each region is one free block again.
TEST_F(PSmallBlockPoolTest, ScrambledFreesAmongManyHolesMergeBackIntoWhollyFreeRegions)
{
    start(10240);
    std::mt19937 random(77);
    struct Held
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    auto intact = [](const Held& block) {
        for (size_t i = 0; i < block.size; ++i) {
            if (block.p[i] != block.fill) {
                return false;
            }
        }
        return true;
    };
    std::vector<Held> held;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4000; ++i) {
            const size_t size = random() % 200;
            auto* p = static_cast<unsigned char*>(PSmallBlockPool::allocate(size));
            ASSERT_NE(p, nullptr);
            const auto fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            held.push_back({p, size, fill});
        }
        // Every second block goes back: holes between blocks still held.
        std::vector<Held> kept;
        for (size_t i = 0; i < held.size(); ++i) {
            ASSERT_TRUE(intact(held[i])) << "block " << i << " overwritten";
            if (i % 2 == 0) {
                PSmallBlockPool::free(held[i].p);
            } else {
                kept.push_back(held[i]);
            }
        }
        held.swap(kept);
    }
    EXPECT_GT(PSmallBlockPool::getFreeBlockCount(), 1000u);
    for (size_t i = 0; i < held.size(); ++i) {
        std::swap(held[i], held[i + random() % (held.size() - i)]);
    }
    for (const Held& block : held) {
        ASSERT_TRUE(intact(block)) << "block overwritten";
        PSmallBlockPool::free(block.p);
    }
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), PSmallBlockPool::getRegionCount());
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
}

TEST_F(PSmallBlockPoolTest, ConcurrentAllocateAndFreeKeepBlocksApart)
{
    start(10240);
    TestSupport::runWithWatchdog([] {
        constexpr int kThreads = 4;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                std::mt19937 random(1000 + t);
                struct LiveBlock
                {
                    unsigned char* p;
                    size_t size;
                    unsigned char fill;
                };
                std::vector<LiveBlock> live;
                std::vector<void*> batch;
                for (int step = 0; step < 20000; ++step) {
                    if (live.size() < 64 && (live.empty() || random() % 2 == 0)) {
                        size_t size = random() % 8 == 0 ? random() % 3000 : random() % 120;
                        auto* p = static_cast<unsigned char*>(PSmallBlockPool::allocate(size));
                        ASSERT_NE(p, nullptr);
                        auto fill = static_cast<unsigned char>(random());
                        std::memset(p, fill, size);
                        live.push_back({p, size, fill});
                        continue;
                    }
                    size_t index = random() % live.size();
                    LiveBlock block = live[index];
                    for (size_t i = 0; i < block.size; ++i) {
                        ASSERT_EQ(block.p[i], block.fill) << "block overwritten";
                    }
                    unsigned char* p = block.p;
                    live[index] = live.back();
                    live.pop_back();
                    if (random() % 4 == 0) {
                        batch.push_back(p);
                        if (batch.size() == 8) {
                            PSmallBlockPool::freeMany(batch.data(), batch.size());
                            batch.clear();
                        }
                    } else {
                        PSmallBlockPool::free(p);
                    }
                }
                PSmallBlockPool::freeMany(batch.data(), batch.size());
                for (const LiveBlock& block : live) {
                    PSmallBlockPool::free(block.p);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    // Everything was freed, so every free block merged back into whole regions.
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
    EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 0u);
}

// Runs `steps` on a thread of its own, one at a time: each one when the test calls next(), which
// returns once that step has finished, so the test can look at the pool between the thread's steps
// while the thread is alive and idle.
class SteppedThread
{
public:
    explicit SteppedThread(std::vector<std::function<void()>> steps)
        : thread([this, steps = std::move(steps)] {
              for (const std::function<void()>& step : steps) {
                  go.acquire();
                  step();
                  done.release();
              }
          })
    {
    }
    ~SteppedThread() { thread.join(); }
    SteppedThread(const SteppedThread&) = delete;
    SteppedThread& operator=(const SteppedThread&) = delete;

    void next()
    {
        go.release();
        done.acquire();
    }

private:
    std::binary_semaphore go{0};
    std::binary_semaphore done{0};
    std::thread thread;
};

TEST_F(PSmallBlockPoolTest, BlocksFreedByAnIdleThreadCountAsFreeAndItsRegionsAreReleased)
{
    start(256);
    TestSupport::runWithWatchdog([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(PSmallBlockPool::allocate(static_cast<size_t>(i)));
        }
        ASSERT_EQ(PSmallBlockPool::getRegionCount(), 1u);
        unsigned char* again = nullptr;
        {
            SteppedThread other({
                [&] {
                    for (void* p : blocks) {
                        PSmallBlockPool::free(p);
                    }
                },
                [&] {
                    again = static_cast<unsigned char*>(PSmallBlockPool::allocate(40));
                    std::memset(again, 0x33, 40);
                },
                [&] {
                    PSmallBlockPool::free(again);
                    for (int i = 0; i < 8; ++i) {
                        PSmallBlockPool::free(PSmallBlockPool::allocate(static_cast<size_t>(i)));
                    }
                },
            });
            other.next();
            // The thread has freed every block of the region and now waits.
            EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
            PSmallBlockPool::releaseEmptyRegions();
            EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);

            // The thread keeps using the pool after its blocks were taken back.
            other.next();
            EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
            EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
            other.next();
        }
        // The thread ended holding the blocks it freed last: they went back to the pool.
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
        PSmallBlockPool::releaseEmptyRegions();
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
    });
}

TEST_F(PSmallBlockPoolTest, AThreadFreeingBeforeTerminateGetsBlocksOfTheNewPoolAfterIt)
{
    start(10240);
    TestSupport::runWithWatchdog([this] {
        std::vector<void*> blocks;
        for (int i = 0; i < 40; ++i) {
            blocks.push_back(PSmallBlockPool::allocate(24));
        }
        std::vector<unsigned char*> fresh;
        SteppedThread other({
            [&] {
                for (void* p : blocks) {
                    PSmallBlockPool::free(p);
                }
            },
            [&] {
                // Blocks of the old regions would be used after their memory was freed.
                for (int i = 0; i < 40; ++i) {
                    auto* p = static_cast<unsigned char*>(PSmallBlockPool::allocate(24));
                    ASSERT_NE(p, nullptr);
                    std::memset(p, 0x44, 24);
                    fresh.push_back(p);
                }
                for (unsigned char* p : fresh) {
                    PSmallBlockPool::free(p);
                }
            },
        });
        other.next();
        PSmallBlockPool::terminate();
        start(10240);
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
        other.next();
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 1u);
        EXPECT_EQ(PSmallBlockPool::getFreeBlockCount(), 1u);
    });
}

// Frees pool blocks when its thread ends, after the pool has given back what that thread kept.
struct FreesAtThreadEnd
{
    std::vector<void*> blocks;
    ~FreesAtThreadEnd()
    {
        for (void* p : blocks) {
            PSmallBlockPool::free(p);
        }
    }
};

TEST_F(PSmallBlockPoolTest, BlocksFreedLateInAThreadsEndGoBackToThePool)
{
    start(10240);
    TestSupport::runWithWatchdog([] {
        // Each thread's memory may be reused by the next one: a cache left listed after its thread
        // ended would then be listed twice.
        for (int round = 0; round < 3; ++round) {
            std::thread([] {
                thread_local FreesAtThreadEnd late;
                for (int i = 0; i < 4; ++i) {
                    late.blocks.push_back(PSmallBlockPool::allocate(16));
                }
                PSmallBlockPool::free(PSmallBlockPool::allocate(16));
            }).join();
        }
        PSmallBlockPool::releaseEmptyRegions();
        EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
    });
}

// Threads allocate and free while another keeps counting free blocks and releasing regions, which
// takes back the blocks the busy threads keep: no block is handed out twice or overwritten.
TEST_F(PSmallBlockPoolTest, FreeBlocksAreCountedWhileOtherThreadsAllocateAndFree)
{
    start(1024);
    TestSupport::runWithWatchdog([] {
        std::atomic<bool> stop{false};
        std::thread observer([&] {
            while (!stop.load()) {
                (void)PSmallBlockPool::getFreeBlockCount();
                PSmallBlockPool::releaseEmptyRegions();
            }
        });
        std::vector<std::thread> workers;
        for (int t = 0; t < 3; ++t) {
            workers.emplace_back([t] {
                std::mt19937 random(500 + t);
                std::vector<std::pair<unsigned char*, unsigned char>> live;
                for (int step = 0; step < 20000; ++step) {
                    if (live.size() < 48 && (live.empty() || random() % 2 == 0)) {
                        auto* p = static_cast<unsigned char*>(PSmallBlockPool::allocate(16));
                        ASSERT_NE(p, nullptr);
                        const auto fill = static_cast<unsigned char>(random());
                        std::memset(p, fill, 16);
                        live.emplace_back(p, fill);
                        continue;
                    }
                    const size_t index = random() % live.size();
                    for (int i = 0; i < 16; ++i) {
                        ASSERT_EQ(live[index].first[i], live[index].second) << "block overwritten";
                    }
                    PSmallBlockPool::free(live[index].first);
                    live[index] = live.back();
                    live.pop_back();
                }
                for (const auto& block : live) {
                    PSmallBlockPool::free(block.first);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        stop.store(true);
        observer.join();
    });
    PSmallBlockPool::releaseEmptyRegions();
    EXPECT_EQ(PSmallBlockPool::getRegionCount(), 0u);
}

} // namespace
