/*
 * Exercises a global allocator that serves requests from chunks and takes the memory back by
 * frame, without a free for each allocation. Starting a new frame moves the window on: what a
 * frame was given stays untouched for three more frames, and its chunk may be used again in the
 * fourth. The tests fill blocks with known bytes and read them back later, so reuse that comes too
 * early or blocks that overlap show up as changed bytes. The state is global, so the fixture sets
 * it up and tears it down around each test.
 */
#include "base/PFrameAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Sets the global allocator up for one test and frees its chunks afterwards.
class FrameAllocatorTest : public testing::Test
{
protected:
    // Chunks of 256 bytes are small enough for a few requests to run over into the next one.
    void SetUp() override { ASSERT_EQ(Ruviv::initialiseFrameAllocator(256), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override
    {
        Ruviv::terminateFrameAllocator();
        EXPECT_EQ(Ruviv::getFrameAllocatorTotalSize(), 0u);
    }
};

// A block together with the byte it was filled with, so that it can be checked again frames later.
struct Filled
{
    unsigned char* p;
    size_t n;
    unsigned char fill;
};

Filled allocateFilled(size_t n, unsigned char fill)
{
    auto* p = static_cast<unsigned char*>(Ruviv::perFrameAllocate(n));
    EXPECT_NE(p, nullptr);
    if (p != nullptr) {
        std::memset(p, fill, n);
    }
    return {p, n, fill};
}

// A block of size zero has nothing to check and counts as intact.
bool intact(const Filled& block)
{
    for (size_t i = 0; i < block.n; ++i) {
        if (block.p[i] != block.fill) {
            return false;
        }
    }
    return true;
}

TEST_F(FrameAllocatorTest, AllocationsAreAlignedAndComeInStepsOf16)
{
    struct Case
    {
        size_t request;
        size_t step;
    };
    constexpr Case kCases[] = {{1, 16}, {16, 16}, {17, 32}, {0, 0}, {31, 32}, {32, 32}, {100, 112}};
    // Initialises again with chunks large enough to take every request below, so the addresses
    // follow one another without a jump to another chunk.
    ASSERT_EQ(Ruviv::initialiseFrameAllocator(16384), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::beginFrameAllocation();
    char* previous = static_cast<char*>(Ruviv::perFrameAllocate(1));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(previous) % 16, 0u);
    size_t previousStep = 16;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        char* p = static_cast<char*>(Ruviv::perFrameAllocate(c.request));
        // Each address checks the step of the request before it. Request 17 takes 32 bytes and
        // request 0 takes none, so request 31 must land on the same address as request 0.
        EXPECT_EQ(p, previous + previousStep);
        previous = p;
        previousStep = c.step;
    }
}

TEST_F(FrameAllocatorTest, ChunkIsReusedFourFramesAfterItsLastUse)
{
    std::vector<void*> firstOfFrame;
    for (int frame = 0; frame < 16; ++frame) {
        // The first round uses the frame that the initialisation left open.
        if (frame > 0) {
            Ruviv::beginFrameAllocation();
        }
        firstOfFrame.push_back(Ruviv::perFrameAllocate(16));
    }
    // Frame 0's address must come back in frame 4 and not in frames 1 to 3; the same holds for
    // each frame up to 11.
    for (int frame = 0; frame + 4 < 16; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        for (int later = 1; later <= 3; ++later) {
            EXPECT_NE(firstOfFrame[frame + later], firstOfFrame[frame]);
        }
        EXPECT_EQ(firstOfFrame[frame + 4], firstOfFrame[frame]);
    }
    // Four chunks carry the whole load once the ring is full.
    EXPECT_EQ(Ruviv::getFrameAllocatorTotalSize(), 4 * 256u);
}

TEST_F(FrameAllocatorTest, MemoryStaysUntouchedForThreeMoreFrames)
{
    // The fixed seed gives the same sequence of sizes on every run, so a failure can be repeated.
    uint32_t state = 777;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    // Allocations of the current frame and the three before it.
    std::deque<std::vector<Filled>> window;
    for (int frame = 1; frame <= 60; ++frame) {
        Ruviv::beginFrameAllocation();
        window.emplace_back();
        if (window.size() > 4) {
            window.pop_front();
        }
        int count = static_cast<int>(next() % 12);
        for (int i = 0; i < count; ++i) {
            uint32_t r = next();
            // Multiples of ten ask for 300 to 999 bytes, more than a chunk holds; the others ask
            // for 0 to 149.
            size_t n = r % 10 == 0 ? 300 + r % 700 : r % 150;
            // With fewer than 12 blocks in a frame, frame * 16 + i repeats only after 16 frames.
            // Frame 17, block 2 gives 274, cut to 18, the same as frame 1, block 2, which left the
            // window long before.
            window.back().push_back(allocateFilled(n, static_cast<unsigned char>(frame * 16 + i)));
        }
        for (const std::vector<Filled>& allocations : window) {
            for (const Filled& block : allocations) {
                ASSERT_TRUE(intact(block)) << "frame " << frame;
            }
        }
    }
}

TEST_F(FrameAllocatorTest, ShrinkHandsTheTailOfTheLastAllocationOutAgain)
{
    struct Case
    {
        const char* name;
        size_t allocated;
        size_t shrunk;
        bool accepted;
        // Where the next allocation must start, counted from the shrunk one. 64 cut to 20 rounds
        // to 32, so the next starts at 32; 20 cut to 17 still rounds to 32, so there is nothing to
        // give back and the call returns false.
        size_t nextOffset;
    };
    constexpr Case kCases[] = {
        {"smaller", 64, 20, true, 32},
        {"to nothing", 64, 0, true, 0},
        {"same rounded size", 20, 17, false, 32},
        {"larger", 32, 48, false, 32},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Ruviv::beginFrameAllocation();
        char* p = static_cast<char*>(Ruviv::perFrameAllocate(c.allocated));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Ruviv::shrinkLastFrameAllocation(p, c.shrunk), c.accepted);
        EXPECT_EQ(Ruviv::perFrameAllocate(16), p + c.nextOffset);
    }

    Ruviv::beginFrameAllocation();
    char* earlier = static_cast<char*>(Ruviv::perFrameAllocate(64));
    char* later = static_cast<char*>(Ruviv::perFrameAllocate(16));
    // Only the latest allocation can shrink, because memory after an earlier one is already in
    // use.
    EXPECT_FALSE(Ruviv::shrinkLastFrameAllocation(earlier, 16));
    EXPECT_FALSE(Ruviv::shrinkLastFrameAllocation(nullptr, 0));
    Ruviv::beginFrameAllocation();
    // A new frame forgets the last allocation of the one before, so its tail cannot be handed out
    // again.
    EXPECT_FALSE(Ruviv::shrinkLastFrameAllocation(later, 0));

    // The remembered size stays that of the allocation, so a second shrink may give some back.
    char* p = static_cast<char*>(Ruviv::perFrameAllocate(64));
    EXPECT_TRUE(Ruviv::shrinkLastFrameAllocation(p, 16));
    EXPECT_TRUE(Ruviv::shrinkLastFrameAllocation(p, 48));
    EXPECT_EQ(Ruviv::perFrameAllocate(16), p + 48);
}

TEST_F(FrameAllocatorTest, RequestsLargerThanAChunkGetTheirOwnChunk)
{
    Ruviv::beginFrameAllocation();
    Filled small = allocateFilled(16, 0x21);
    // 1000 bytes cannot fit a 256-byte chunk. The small blocks before and after it are checked as
    // well, to show that neither overlaps the large one.
    Filled large = allocateFilled(1000, 0x42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large.p) % 16, 0u);
    Filled after = allocateFilled(16, 0x63);
    EXPECT_TRUE(intact(small));
    EXPECT_TRUE(intact(large));
    EXPECT_TRUE(intact(after));
}

TEST_F(FrameAllocatorTest, ExhaustedHeapGivesNullAndKeepsWorking)
{
    Ruviv::beginFrameAllocation();
    Filled before = allocateFilled(48, 0x5C);
    // Rounding SIZE_MAX up to a multiple of 16 would wrap to a tiny size, so it has to be refused
    // before that. SIZE_MAX / 2 rounds without wrapping and is simply more than the heap can give.
    EXPECT_EQ(Ruviv::perFrameAllocate(SIZE_MAX), nullptr);
    EXPECT_EQ(Ruviv::perFrameAllocate(SIZE_MAX / 2), nullptr);
    // Null does not pass for the last allocation, even right after a request that returned null.
    EXPECT_FALSE(Ruviv::shrinkLastFrameAllocation(nullptr, 0));
    std::vector<Filled> recent = {before};
    // Three new frames start here, so the 48-byte block ends up three frames old, the oldest age
    // at which its bytes must still be there.
    for (int frame = 0; frame < 3; ++frame) {
        recent.push_back(allocateFilled(200, static_cast<unsigned char>(frame)));
        Ruviv::beginFrameAllocation();
    }
    recent.push_back(allocateFilled(200, 0x7E));
    for (const Filled& block : recent) {
        EXPECT_TRUE(intact(block));
    }
}

TEST_F(FrameAllocatorTest, TrimFreesOnlyChunksNoRecentFrameUses)
{
    Ruviv::beginFrameAllocation();
    // Two blocks of 200 bytes do not fit one 256-byte chunk, so this burst needs about ten chunks
    // in a single frame.
    for (int i = 0; i < 10; ++i) {
        allocateFilled(200, 0x10);
    }
    std::deque<Filled> recent;
    // Six frames push the burst out of the protected window and leave its chunks idle, while the
    // last four blocks stay in the list for checking.
    for (int frame = 0; frame < 6; ++frame) {
        Ruviv::beginFrameAllocation();
        recent.push_back(allocateFilled(100, static_cast<unsigned char>(0x20 + frame)));
        if (recent.size() > 4) {
            recent.pop_front();
        }
    }
    const size_t grown = Ruviv::getFrameAllocatorTotalSize();
    const size_t freed = Ruviv::trimFrameAllocator();
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(Ruviv::getFrameAllocatorTotalSize(), grown - freed);
    // A second trim right after the first finds nothing more to free.
    EXPECT_EQ(Ruviv::trimFrameAllocator(), 0u);
    for (const Filled& block : recent) {
        EXPECT_TRUE(intact(block));
    }
    // The frames go on with what is left.
    for (int frame = 0; frame < 8; ++frame) {
        Ruviv::beginFrameAllocation();
        recent.push_back(allocateFilled(100, static_cast<unsigned char>(0x40 + frame)));
        // One in and one out keeps the list at the current frame and the three before it.
        recent.pop_front();
        for (const Filled& block : recent) {
            EXPECT_TRUE(intact(block));
        }
    }
}

} // namespace
