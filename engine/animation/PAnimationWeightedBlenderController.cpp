/*
 * Supplies the weighted-average function that the blender's base template is instantiated with,
 * and the class descriptor; it folds the present slots of one target into a single value.
 */
#include "animation/PAnimationWeightedBlenderController.h"

#include "animation/detail/PSlotMath.h"

namespace Ruviv {

PClassDescriptor PAnimationWeightedBlenderController::classDescriptor(
    "ANIMATIONWEIGHTEDBLENDERCONTROLLER", &createInstance<PAnimationWeightedBlenderController>,
    &PAnimationBlenderController::classDescriptor, nullptr, 0);

PAnimationWeightedBlenderController::PAnimationWeightedBlenderController(PDatabase* database,
                                                                         const char* name)
    : PWeightedBlender(database, name)
{
}

// The running sum decides the hemisphere, so the first rotation is never flipped.
bool detail::blendWeighted(float* value, const PAnimationTargetEntry& entry,
                           const PAnimationSlot* const* slots, uint32_t count, const float* weights)
{
    using Vectormath::Aos::Quat;
    const bool rotation = entry.keyType == rotationKeyType();
    Quat acc(0.0f, 0.0f, 0.0f, 0.0f);
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (slots[i] == nullptr) {
            continue;
        }
        float w = weights[i];
        // The unflipped weight is summed, so a rotation turned to the other hemisphere still
        // counts in full towards the divisor.
        sum += w;
        const Quat v = loadValue(slots[i]->value);
        if (rotation && dot(acc, v) < 0.0f) {
            w = -w;
        }
        acc = acc + v * w;
    }
    const bool present = sum > 0.0f;
    // Inputs 2 and 6 weighted 1 and 3 give 20 / 4 = 5. Without a positive sum the division is
    // skipped, and the undivided total is stored with a false result.
    if (present) {
        acc = acc * (1.0f / sum);
    }
    storeValue(acc, value);
    return present;
}

} // namespace Ruviv
