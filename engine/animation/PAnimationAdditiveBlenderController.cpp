/*
 * Combines one target's slot values into a single four-float result. Slot 0 is the base, and later
 * slots are applied over it in index order, each scaled by its weight. Null slots are skipped, and
 * the return value tells whether at least one slot contributed.
 */
#include "animation/PAnimationAdditiveBlenderController.h"

#include "animation/detail/PSlotMath.h"

namespace Ruviv {

PClassDescriptor PAnimationAdditiveBlenderController::classDescriptor(
    "ANIMATIONADDITIVEBLENDERCONTROLLER", &createInstance<PAnimationAdditiveBlenderController>,
    &PAnimationBlenderController::classDescriptor, nullptr, 0);

PAnimationAdditiveBlenderController::PAnimationAdditiveBlenderController(PDatabase* database,
                                                                         const char* name)
    : PWeightedBlender(database, name)
{
}

// A layer's rotation q conjugates the accumulated rotation (q acc q*), it is not multiplied onto it.
bool detail::blendAdditive(float* value, const PAnimationTargetEntry& entry,
                           const PAnimationSlot* const* slots, uint32_t count, const float* weights)
{
    using Vectormath::Aos::Quat;
    const bool rotation = entry.keyType == rotationKeyType();
    const Quat identity;
    Quat acc = rotation ? identity : Quat(0.0f, 0.0f, 0.0f, 0.0f);
    bool present = false;
    // The base is taken whole: weights[0] is never read.
    if (count > 0 && slots[0] != nullptr) {
        acc = loadValue(slots[0]->value);
        present = true;
    }
    for (uint32_t i = 1; i < count; ++i) {
        if (slots[i] == nullptr) {
            continue;
        }
        present = true;
        const Quat v = loadValue(slots[i]->value);
        if (rotation) {
            // Lerping from identity scales the turn, so weight 0 leaves acc unchanged; normalize
            // restores the unit length that conj needs to act as the inverse.
            const Quat q = normalize(lerp(weights[i], identity, v));
            acc = q * acc * conj(q);
        } else {
            // Weights are not normalized: base 2 plus layer 4 at 0.5 gives 4.
            acc = acc + v * weights[i];
        }
    }
    // Written even when no slot is present: identity for rotations, zeros otherwise.
    storeValue(acc, value);
    return present;
}

} // namespace Ruviv
