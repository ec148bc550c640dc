#pragma once

#include <cstdint>

namespace Ruviv {

// The memory plan of one modifier job inside its work area: the code area and its reserve come
// first, then the modifiers' blocks; what is left of the budget is shared out per element (stream
// mode) or per packet (packet mode).

// Where the allocation cursor starts (code area and its reserve).
constexpr uint32_t kModifierWorkAreaCursorStart = 0x4000 + 0xA00;
// Bytes of the work area the plan may use, descriptor included.
constexpr uint32_t kModifierWorkAreaBudget = 0x3BFD0;
// Smallest batch of elements a job runs.
constexpr uint32_t kModifierMinimumBatch = 8;

// Budget left for the batches: kModifierWorkAreaBudget - descriptorSize - cursor, 0 when nothing is
// left.
uint32_t computeModifierBudget(uint32_t descriptorSize, uint32_t cursor);

// What a stream-mode plan holds per batch.
struct PModifierStreamPlanInput
{
    uint32_t budget = 0;
    uint32_t internalOutputCount = 0;
    uint32_t uniqueInputCount = 0;
    uint32_t externalOutputCount = 0;
    // Bytes per element of the internal outputs, of the unique inputs and of the external outputs.
    uint32_t internalBytesPerElement = 0;
    uint32_t inputBytesPerElement = 0;
    uint32_t externalBytesPerElement = 0;
};

struct PModifierStreamPlan
{
    uint32_t batch = 0;
    uint32_t workBytesPerBatch = 0;
};

// The batch: (budget - fixed) / (internal + (input + external) x 2) rounded down to a multiple of
// 8, fixed = internal outputs x 16 + unique inputs x 32 + external outputs x 256. False when the
// fixed part does not fit or fewer than 8 elements do: the job would run past its work area.
bool planStreamBatches(const PModifierStreamPlanInput& input, PModifierStreamPlan& plan);

// Packet mode: packets per batch = (budget - fixed) / (internal + (input + external) x 2) and the
// work bytes of a batch, fixed = internal outputs x 32 + unique inputs x 64 + external outputs x 288
// (+ 16 with index output). False when not one packet fits.
struct PModifierPacketPlanInput
{
    uint32_t budget = 0;
    uint32_t internalOutputCount = 0;
    uint32_t uniqueInputCount = 0;
    uint32_t externalOutputCount = 0;
    bool hasIndexOutput = false;
    uint64_t internalBytesPerPacket = 0;
    uint64_t inputBytesPerPacket = 0;
    uint64_t externalBytesPerPacket = 0;
};

struct PModifierPacketPlan
{
    uint32_t packetsPerBatch = 0;
    uint32_t workBytesPerBatch = 0;
};

bool planPacketBatches(const PModifierPacketPlanInput& input, PModifierPacketPlan& plan);

} // namespace Ruviv
