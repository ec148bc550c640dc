#pragma once

#include "animation/detail/PBlenderWeights.h"
#include "animation/PAnimationBlenderController.h"
#include "core/PParser.h"

namespace Ruviv::detail {

// The rules of the two weighted blenders (PAnimationBlenderController::Rule).
bool blendWeighted(float* value, const PAnimationTargetEntry& entry, const PAnimationSlot* const* slots,
                   uint32_t count, const float* weights);
bool blendAdditive(float* value, const PAnimationTargetEntry& entry, const PAnimationSlot* const* slots,
                   uint32_t count, const float* weights);

// What the weighted and the additive blender share: one weight per input, kept as long as the
// input list, stored after the inputs and copied into every packet, and the per-target blend with
// the class's rule.
template <PAnimationBlenderController::Rule BlendRule>
class PWeightedBlender : public PAnimationBlenderController
{
public:
    using PAnimationBlenderController::PAnimationBlenderController;

    // Resizes the inputs, then the weights (kept weights stay, new ones are 0); the first failure.
    [[nodiscard]] PResult setInputCount(uint32_t n) override
    {
        const PResult result = PAnimationBlenderController::setInputCount(n);
        return result != PE_RESULT_NO_ERROR ? result : weights.setCount(n);
    }
    // 3 for a bad index; takes effect at the next buildPacket.
    [[nodiscard]] PResult setWeight(uint32_t index, float weight) { return weights.set(index, weight); }
    // 0 past the end.
    float getWeight(uint32_t index) const { return weights.get(index); }

    uint32_t getPacketSize() const override { return weights.getPacketSize(); }
    void* buildPacket(PAnimationEventHook*, uint32_t& size, void*) override
    {
        return weights.buildPacket(*this, size);
    }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }

    // The blender's load, then one "BLENDERWEIGHT" per input (6 for another element or no "weight").
    [[nodiscard]] PResult load(PParser& parser) override
    {
        const PResult result = PAnimationBlenderController::load(parser);
        return result != PE_RESULT_NO_ERROR ? result : weights.load(parser, getName());
    }
    [[nodiscard]] PResult save(PParser& parser) override
    {
        const PResult result = PAnimationBlenderController::save(parser);
        return result != PE_RESULT_NO_ERROR ? result : weights.save(parser);
    }
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override
    {
        const PResult result = PAnimationBlenderController::cloneUserData(clone, handler);
        return result != PE_RESULT_NO_ERROR
                   ? result
                   : static_cast<PWeightedBlender*>(clone)->weights.copyFrom(weights);
    }

private:
    static PResult evaluate(PAnimationSlot* output, const PAnimationSlot* const* inputs, uint32_t inputCount,
                            const void* packet, void*, const PAnimationEvaluationContext& context)
    {
        blendTargets(output, inputs, inputCount, packet, context, BlendRule);
        return PE_RESULT_NO_ERROR;
    }

    PBlenderWeights weights;
};

} // namespace Ruviv::detail
