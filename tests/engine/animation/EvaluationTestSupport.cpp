/*
 * Helpers that run one evaluation node without a whole graph: inputs are given as slot arrays, and
 * the output has one slot for each entry in the target table of the node's set.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimationSet.h"

#include <cstring>

namespace AnimationTest {

// The context takes its entries from the set, so the set must stay alive and unchanged while it is
// in use.
Ruviv::PAnimationEvaluationContext contextOf(const Ruviv::PAnimationSet* set)
{
    Ruviv::PAnimationEvaluationContext context;
    context.entries = set->getTargetTable();
    context.entryCount = set->getTargetTableCount();
    return context;
}

Slots evaluate(Ruviv::PAnimationDataSource* node, const std::vector<const Slots*>& inputs, void* instanceData,
               Ruviv::PAnimationEventHook* hook)
{
    uint32_t size = 0;
    void* packet = node->buildPacket(hook, size, instanceData);
    // A packet and a size go together: null exactly when the size is zero.
    EXPECT_EQ(packet == nullptr, size == 0);
    const Ruviv::PAnimationEvaluationContext context = contextOf(node->getAnimationSet());
    Slots output(context.entryCount);
    std::vector<const Ruviv::PAnimationSlot*> arrays;
    for (const Slots* input : inputs) {
        // A null input is passed on as a null array, which stands for an unconnected input.
        arrays.push_back(input != nullptr ? input->data() : nullptr);
    }
    EXPECT_EQ(node->getEvaluateFunction()(output.data(), arrays.data(), static_cast<uint32_t>(arrays.size()),
                                          packet, instanceData, context),
              Ruviv::PE_RESULT_NO_ERROR);
    return output;
}

Slots makeSlots(const Ruviv::PAnimationSet* set, const std::vector<SlotValue>& values)
{
    Slots slots(set->getTargetTableCount());
    for (const SlotValue& v : values) {
        // Slots not listed keep their initial state, and at() throws on a position outside the
        // table.
        std::memcpy(slots.at(v.position).value, v.value, sizeof(v.value));
        slots.at(v.position).entry = set->getTargetTable()[v.position];
    }
    return slots;
}

} // namespace AnimationTest
