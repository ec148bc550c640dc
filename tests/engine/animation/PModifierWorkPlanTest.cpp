#include "animation/PModifierWorkPlan.h"

#include <gtest/gtest.h>

namespace {

using Ruviv::PModifierStreamPlan;
using Ruviv::PModifierStreamPlanInput;

TEST(PModifierWorkPlan, BudgetIsTheAreaLeftBesideDescriptorAndCursor)
{
    EXPECT_EQ(Ruviv::computeModifierBudget(384, 19008), 226320u);
    // The cursor counts aligned to 16.
    EXPECT_EQ(Ruviv::computeModifierBudget(384, 19001), 226320u);
    EXPECT_EQ(Ruviv::computeModifierBudget(200000, 50000), 0u);
}

struct StreamCase
{
    const char* name;
    PModifierStreamPlanInput input;
    bool fits;
    uint32_t batch;
    uint32_t workBytes;
};
const StreamCase kStreamCases[] = {
    // One 12-byte input feeding one 12-byte output stream: 226,032 / 48 = 4,709 -> 4,704.
    {"one transform", {226320, 0, 1, 1, 0, 12, 12}, true, 4704, 4704 * 24 + 16 + 128},
    // Internal outputs take their bytes once per element, inputs and external outputs twice.
    {"internal outputs", {226320, 2, 1, 1, 24, 12, 16}, true, 2824, 2824 * 28 + 16 + 128},
    // The fixed part alone is over the budget.
    {"fixed part over budget", {200, 0, 1, 1, 0, 12, 12}, false, 0, 0},
    // 7 elements fit: too few for a batch, refused rather than run past the area.
    {"fewer than 8 elements", {288 + 7 * 48, 0, 1, 1, 0, 12, 12}, false, 0, 0},
    {"exactly 8 elements", {288 + 8 * 48, 0, 1, 1, 0, 12, 12}, true, 8, 8 * 24 + 16 + 128},
    {"nothing per element", {226320, 0, 0, 0, 0, 0, 0}, false, 0, 0},
};

TEST(PModifierWorkPlan, StreamBatchesFitTheBudget)
{
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        PModifierStreamPlan plan;
        EXPECT_EQ(Ruviv::planStreamBatches(c.input, plan), c.fits);
        EXPECT_EQ(plan.batch, c.batch);
        EXPECT_EQ(plan.workBytesPerBatch, c.workBytes);
        if (c.fits) {
            const uint64_t fixed = c.input.internalOutputCount * 16 + c.input.uniqueInputCount * 32 +
                                   c.input.externalOutputCount * 256;
            const uint64_t perElement = c.input.internalBytesPerElement +
                                        (c.input.inputBytesPerElement + c.input.externalBytesPerElement) * 2;
            EXPECT_LE(fixed + perElement * plan.batch, c.input.budget);
            EXPECT_EQ(plan.batch % 8, 0u);
        }
    }
}

TEST(PModifierWorkPlan, PacketBatchesNeedAtLeastOnePacket)
{
    Ruviv::PModifierPacketPlan plan;
    Ruviv::PModifierPacketPlanInput input{100000, 1, 2, 3, true, 1000, 2000, 3000};
    ASSERT_TRUE(Ruviv::planPacketBatches(input, plan));
    // fixed = 32 + 128 + 864 + 16 = 1,040; (100,000 - 1,040) / (1,000 + 5,000 x 2) = 8.
    EXPECT_EQ(plan.packetsPerBatch, 8u);
    EXPECT_EQ(plan.workBytesPerBatch, 5000u * 8 + 64 + 432);
    input.budget = 1040 + 10999;
    EXPECT_FALSE(Ruviv::planPacketBatches(input, plan));
    EXPECT_EQ(plan.packetsPerBatch, 0u);
}

} // namespace
