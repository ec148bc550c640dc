/*
 * Splits a job's work-area budget into batches. What the descriptor and cursor leave over is
 * reduced by a fixed cost per stream, then divided by the cost of one element or packet, in which
 * inputs and external outputs count twice and internal outputs once. Both planners clear the plan
 * first, so a refused plan reads as zeros.
 */
#include "animation/PModifierWorkPlan.h"

namespace Ruviv {

namespace {

constexpr uint64_t roundUp16(uint64_t value)
{
    return (value + 15) / 16 * 16;
}

} // namespace

uint32_t computeModifierBudget(uint32_t descriptorSize, uint32_t cursor)
{
    // The cursor is charged in steps of 16: a cursor of 0x4A01 costs 0x4A10 bytes.
    const uint64_t used = static_cast<uint64_t>(descriptorSize) + roundUp16(cursor);
    return used < kModifierWorkAreaBudget ? static_cast<uint32_t>(kModifierWorkAreaBudget - used) : 0;
}

bool planStreamBatches(const PModifierStreamPlanInput& input, PModifierStreamPlan& plan)
{
    plan = {};
    const uint64_t fixed = static_cast<uint64_t>(input.internalOutputCount) * 16 +
                           static_cast<uint64_t>(input.uniqueInputCount) * 32 +
                           static_cast<uint64_t>(input.externalOutputCount) * 256;
    const uint64_t streamed =
        static_cast<uint64_t>(input.inputBytesPerElement) + input.externalBytesPerElement;
    const uint64_t perElement = input.internalBytesPerElement + streamed * 2;
    if (input.budget <= fixed || perElement == 0) {
        return false;
    }
    // With 9664 bytes left and 84 bytes per element, 115 elements fit and the batch becomes 112.
    const uint64_t batch = (input.budget - fixed) / perElement / 8 * 8;
    if (batch < kModifierMinimumBatch || batch > 0xFFFFFFFFu) {
        return false;
    }
    plan.batch = static_cast<uint32_t>(batch);
    // The fixed terms are half of those charged above, so two such areas fit the budget before
    // rounding.
    plan.workBytesPerBatch = static_cast<uint32_t>(
        roundUp16(streamed * batch + input.uniqueInputCount * 16ull + input.externalOutputCount * 128ull));
    return true;
}

bool planPacketBatches(const PModifierPacketPlanInput& input, PModifierPacketPlan& plan)
{
    plan = {};
    const uint64_t fixed = static_cast<uint64_t>(input.internalOutputCount) * 32 +
                           static_cast<uint64_t>(input.uniqueInputCount) * 64 +
                           static_cast<uint64_t>(input.externalOutputCount) * 288 +
                           (input.hasIndexOutput ? 16 : 0);
    const uint64_t streamed = input.inputBytesPerPacket + input.externalBytesPerPacket;
    const uint64_t perPacket = input.internalBytesPerPacket + streamed * 2;
    if (input.budget <= fixed || perPacket == 0) {
        return false;
    }
    // No rounding to 8 here; a single packet is already a valid batch.
    const uint64_t packets = (input.budget - fixed) / perPacket;
    if (packets == 0) {
        return false;
    }
    plan.packetsPerBatch = static_cast<uint32_t>(packets);
    plan.workBytesPerBatch = static_cast<uint32_t>(
        roundUp16(streamed * packets + input.uniqueInputCount * 32ull + input.externalOutputCount * 144ull));
    return true;
}

} // namespace Ruviv
