/*
 * Checks how a graph of processes is put into steps with output buffers shared between them, and
 * how the allocator picks a buffer by size. The list tests call create, then defineProcess, then
 * schedule, and read the result back by step number, which need not match the process index. The
 * allocator test drives allocate and free directly, with small acceptance classes that can turn a
 * candidate buffer down.
 */
#include "animation/PNetworkProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ruviv::PNetworkOptimizeBufferAllocator;
using Ruviv::PNetworkProcessList;
using Reference = PNetworkProcessList::InputReference;

// A, B reading A.0, C reading B.0, all of size 1.
void defineChain(PNetworkProcessList& list)
{
    // A failed ASSERT returns from this helper only, so the calling test would go on with a partly
    // defined list.
    ASSERT_TRUE(list.create(3));
    const Reference a{0, 0};
    const Reference b{1, 0};
    ASSERT_TRUE(list.defineProcess(0, "A", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(list.defineProcess(1, "B", 1, &a, 1, nullptr));
    ASSERT_TRUE(list.defineProcess(2, "C", 1, &b, 1, nullptr));
}

TEST(PNetworkProcessList, ChainsReuseBuffers)
{
    struct Case
    {
        bool releaseFirst;
        int32_t buffers[3];
    };
    // Allocating first, B picks its output while A's buffer 0 is still held and gets 1; A is then
    // released and C takes 0 again. Releasing first, the input is given back before the output is
    // picked, so all three steps work in buffer 0.
    constexpr Case kCases[] = {{false, {0, 1, 0}}, {true, {0, 0, 0}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.releaseFirst ? "release first" : "allocate first");
        PNetworkProcessList list;
        defineChain(list);
        ASSERT_TRUE(list.schedule(c.releaseFirst));
        for (int32_t step = 0; step < 3; ++step) {
            EXPECT_EQ(list.getProcessAtStep(step), step);
            EXPECT_EQ(list.getOutputBufferAtStep(step, 0), c.buffers[step]) << step;
        }
        EXPECT_EQ(list.getInputCountAtStep(2), 1u);
        EXPECT_EQ(list.getInputBufferAtStep(2, 0), c.buffers[1]);
        // A step past the end, a negative step or an input slot the process does not have gives -1
        // or a count of 0, so callers can probe without checking the range.
        EXPECT_EQ(list.getProcessAtStep(3), -1);
        EXPECT_EQ(list.getOutputBufferAtStep(3, 0), -1);
        EXPECT_EQ(list.getInputBufferAtStep(0, 0), -1);
        EXPECT_EQ(list.getInputCountAtStep(-1), 0u);
    }
}

// Consumers before their sources, a process waiting on one that never runs, a shared source and
// an output that is never released.
TEST(PNetworkProcessList, SchedulesByReadinessAndKeepsPinnedBuffers)
{
    PNetworkProcessList list;
    ASSERT_TRUE(list.create(5));
    const Reference fromTwo{2, 0};
    const Reference fromThree{3, 0};
    // The slot order is kept: slot 0 reads the leaf and slot 1 reads blend, which the input
    // buffers 0 and 1 of step 2 confirm below.
    const Reference both[2] = {{2, 0}, {0, 0}};
    const uint32_t pinned = Ruviv::PNetworkProcess::kNeverReleased;
    ASSERT_TRUE(list.defineProcess(0, "blend", 1, &fromTwo, 1, nullptr));
    ASSERT_TRUE(list.defineProcess(1, "orphan", 1, &fromThree, 1, nullptr));
    ASSERT_TRUE(list.defineProcess(2, "leaf", 0, nullptr, 1, &pinned));
    ASSERT_TRUE(list.defineProcess(3, "loop", 1, &fromThree, 1, nullptr));
    ASSERT_TRUE(list.defineProcess(4, "root", 2, both, 1, nullptr));
    // The leaf has no inputs and runs first, which makes blend ready, and root needs both. The
    // loop reads its own output and so never becomes ready, and the orphan waits on it. Only three
    // of the five processes get a step, and schedule still succeeds.
    ASSERT_TRUE(list.schedule(false));
    EXPECT_EQ(list.getProcessAtStep(0), 2);
    EXPECT_EQ(list.getProcessAtStep(1), 0);
    EXPECT_EQ(list.getProcessAtStep(2), 4);
    EXPECT_EQ(list.getProcessAtStep(3), -1);
    EXPECT_FALSE(list.getProcess(1)->isScheduled());
    EXPECT_FALSE(list.getProcess(3)->isScheduled());
    // The leaf's buffer stays taken: blend and root get their own.
    EXPECT_EQ(list.getOutputBufferAtStep(0, 0), 0);
    EXPECT_EQ(list.getOutputBufferAtStep(1, 0), 1);
    EXPECT_EQ(list.getOutputBufferAtStep(2, 0), 2);
    EXPECT_EQ(list.getInputBufferAtStep(2, 0), 0);
    EXPECT_EQ(list.getInputBufferAtStep(2, 1), 1);
    EXPECT_STREQ(list.getProcess(4)->getName(), "root");
}

TEST(PNetworkProcessList, RefusesDefinitionsItCannotKeep)
{
    PNetworkProcessList list;
    ASSERT_TRUE(list.create(40));
    // With 40 processes the valid indices are 0 to 39, both for the process being defined and for
    // the sources it names.
    EXPECT_FALSE(list.defineProcess(40, "past the end", 0, nullptr, 1, nullptr));
    const Reference outside{40, 0};
    EXPECT_FALSE(list.defineProcess(0, "bad source", 1, &outside, 1, nullptr));
    std::vector<Reference> many;
    for (uint32_t i = 1; i <= 33; ++i) {
        many.push_back({i, 0});
    }
    // More than 32 inputs would lose one: the definition is refused as a whole.
    EXPECT_FALSE(list.defineProcess(0, "wide", 33, many.data(), 1, nullptr));
    // The refused call must leave nothing behind, neither inputs on process 0 nor a consumer entry
    // on a source it listed before the limit was met.
    EXPECT_EQ(list.getProcess(0)->getInputCount(), 0u);
    EXPECT_EQ(list.getProcess(1)->getConsumerCount(), 0u);
    EXPECT_TRUE(list.defineProcess(0, "wide", 32, many.data(), 1, nullptr));
    // Process 1 now has one reader; 32 more would pass the limit.
    const Reference one{1, 0};
    // The loop defines processes 3 to 33, 31 readers in all. Together with process 0 they bring
    // process 1 to exactly 32 consumers.
    for (uint32_t i = 2; i <= 32; ++i) {
        EXPECT_TRUE(list.defineProcess(i + 1 < 40 ? i + 1 : 39, "reader", 1, &one, 1, nullptr)) << i;
    }
    EXPECT_EQ(list.getProcess(1)->getConsumerCount(), 32u);
    EXPECT_FALSE(list.defineProcess(39, "one too many", 1, &one, 1, nullptr));
    // A name that is too long is cut to its first 255 characters and does not make the definition
    // fail.
    const std::string longName(300, 'n');
    EXPECT_TRUE(list.defineProcess(35, longName.c_str(), 0, nullptr, 0, nullptr));
    EXPECT_EQ(std::string(list.getProcess(35)->getName()), longName.substr(0, 255));
}

// Takes everything.
class AcceptAll final : public PNetworkOptimizeBufferAllocator::PBufferAcceptance
{
public:
    bool accept(int32_t, const PNetworkOptimizeBufferAllocator&) const override { return true; }
};

// Refuses one buffer.
class Refuse final : public PNetworkOptimizeBufferAllocator::PBufferAcceptance
{
public:
    explicit Refuse(int32_t index) : index(index) {}
    // Returning false rules out only this candidate; the allocator then goes on to another buffer.
    bool accept(int32_t buffer, const PNetworkOptimizeBufferAllocator&) const override
    {
        return buffer != index;
    }

private:
    int32_t index;
};

TEST(PNetworkOptimizeBufferAllocator, BestFitThenLargestThenNew)
{
    PNetworkOptimizeBufferAllocator allocator;
    const AcceptAll all;
    // Buffers 0..3 of sizes 8, 4, 4, 16, then all freed.
    for (const uint32_t size : {8u, 4u, 4u, 16u}) {
        (void)allocator.allocate(size, all);
    }
    // Nothing was freed during the loop above, so each call had to add a buffer. Freeing all four
    // now makes them candidates for the cases.
    for (int32_t i = 0; i < 4; ++i) {
        allocator.free(i);
    }
    struct Case
    {
        uint32_t size;
        int32_t refused;
        int32_t expected;
        uint32_t recorded;
    };
    // Buffers stay taken from one row to the next, so the order matters. Size 3 takes the two
    // buffers of 4, size 5 takes 8 and then 16, and with none left free the last two rows add
    // buffers 4 and 5. A reused buffer keeps its larger size: size 3 in buffer 1 still records 4.
    constexpr Case kCases[] = {
        {3, -1, 1, 4}, {3, -1, 2, 4}, {5, -1, 0, 8}, {5, -1, 3, 16}, {5, -1, 4, 5}, {1, -1, 5, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        EXPECT_EQ(allocator.allocate(c.size, all), c.expected);
        EXPECT_EQ(allocator.getSlot(uint32_t(c.expected))->size, c.recorded);
    }
    for (int32_t i = 0; i < 6; ++i) {
        allocator.free(i);
    }
    // Refused best fits fall back to the next fit, then to the largest free one.
    EXPECT_EQ(allocator.allocate(4, Refuse(1)), 2);
    // No free buffer holds 100. The largest, buffer 3 with 16, is refused, so buffer 0 with 8 is
    // taken and grown to 100.
    EXPECT_EQ(allocator.allocate(100, Refuse(3)), 0);
    EXPECT_EQ(allocator.getSlot(0)->size, 100u);
    EXPECT_EQ(allocator.getCapacity(), 16u);
}

} // namespace
