#pragma once

#include "AnimationTestSupport.h"

#include "animation/PAnimationDataSource.h"

#include <cstdint>
#include <vector>

namespace AnimationTest {

using Slots = std::vector<Ruviv::PAnimationSlot>;

// A node's per-instance data, zero-filled like a network instance's.
struct InstanceData
{
    explicit InstanceData(const Ruviv::PAnimationDataSource* node)
        : words(node->getInstanceDataSize() / 4 + 4)
    {
    }
    void* get() { return words.data(); }
    std::vector<uint32_t> words;
};

// The evaluation context of the set's target table.
Ruviv::PAnimationEvaluationContext contextOf(const Ruviv::PAnimationSet* set);

// One frame of `node` as a network instance runs it: buildPacket, then the evaluation into a
// cleared slot array of the set's length with `inputs` (null entries are unconnected inputs).
Slots evaluate(Ruviv::PAnimationDataSource* node, const std::vector<const Slots*>& inputs, void* instanceData,
               Ruviv::PAnimationEventHook* hook = nullptr);

// A slot array of the set's length with the given values at the given positions (others absent).
struct SlotValue
{
    uint32_t position;
    float value[4];
};
Slots makeSlots(const Ruviv::PAnimationSet* set, const std::vector<SlotValue>& values);

} // namespace AnimationTest
