/*
 * Keeps a blender's weights in step with its inputs, reads and writes them as child elements, and
 * packs them for evaluation. The array length drives all of this: load reads as many children as
 * there are weights, so the count must be set first. buildPacket then takes the weights by input
 * position and closes the gaps left by unconnected inputs.
 */
#include "animation/detail/PBlenderWeights.h"

#include "animation/detail/PAnimationLoad.h"
#include "animation/PAnimationBlenderController.h"
#include "animation/PAnimationPacket.h"
#include "base/PPrint.h"
#include "core/PParser.h"

namespace Ruviv::detail {

namespace {

uint32_t weightAttributeId = 0;
const PAttributeDescriptor kWeightAttributes[] = {
    {"weight", &weightAttributeId, PAttributeType::Float},
};

} // namespace

PClassDescriptor PBlenderWeights::weightClass("BLENDERWEIGHT", nullptr, nullptr, kWeightAttributes,
                                              sizeof(kWeightAttributes) / sizeof(kWeightAttributes[0]));

PResult PBlenderWeights::set(uint32_t index, float weight)
{
    float* entry = weights.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    *entry = weight;
    return PE_RESULT_NO_ERROR;
}

float PBlenderWeights::get(uint32_t index) const
{
    const float* entry = weights.get(index);
    return entry != nullptr ? *entry : 0.0f;
}

PResult PBlenderWeights::copyFrom(const PBlenderWeights& other)
{
    // After a successful resize both lists have the same length, so set cannot meet a bad index. A
    // failed resize skips the loop and is returned.
    PResult result = setCount(other.getCount());
    for (uint32_t i = 0; i < other.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = set(i, other.get(i));
    }
    return result;
}

PResult PBlenderWeights::load(PParser& parser, const char* owner)
{
    // The count comes from the array, not from the file. PWeightedBlender::load therefore runs the
    // blender's own load first. On a failure the weights read so far stay changed.
    for (uint32_t i = 0; i < weights.getCount(); ++i) {
        PResult result = expectChild(parser, &weightClass, "PAnimationBlenderController", owner);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (!parser.getAttributeValue(weightAttributeId, weights.get(i))) {
            printf("PAnimationBlenderController::load : %s: BLENDERWEIGHT without \"weight\"\n", owner);
            return PE_RESULT_CORRUPT_DATA;
        }
        result = stepPastChild(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PBlenderWeights::save(PParser& parser) const
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < weights.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&weightClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(weightAttributeId, PAttributeType::Float, weights.get(i));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

uint32_t PBlenderWeights::getPacketSize() const
{
    // Counts unconnected inputs too, so the size depends on the weight count alone: 3 weights ask
    // for 12 parameter bytes. buildPacket requests the same amount.
    return PAnimationPacket::getSize(0, static_cast<uint32_t>(sizeof(float)) * weights.getCount());
}

void* PBlenderWeights::buildPacket(const PAnimationBlenderController& blender, uint32_t& size) const
{
    const uint32_t count = weights.getCount();
    void* packet = PAnimationPacket::allocate(0, static_cast<uint32_t>(sizeof(float)) * count, size);
    if (packet == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<float*>(PAnimationPacket::getParameters(packet));
    // Advances for connected inputs alone. With weights 0.2, 0.5, 0.3 and input 1 null, the packet
    // starts 0.2, 0.3, and the second connected input is paired with 0.3.
    uint32_t written = 0;
    // Both limits are needed: if the weights could not be resized after the inputs, the two counts
    // differ.
    for (uint32_t i = 0; i < count && i < blender.getInputCount(); ++i) {
        if (blender.getInput(i) != nullptr) {
            out[written++] = get(i);
        }
    }
    return packet;
}

} // namespace Ruviv::detail
