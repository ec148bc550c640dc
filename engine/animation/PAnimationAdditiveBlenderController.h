#pragma once

#include "animation/detail/PWeightedBlender.h"

namespace Ruviv {

// Layers weighted inputs on a base ("ANIMATIONADDITIVEBLENDERCONTROLLER"): input 0 is the base
// (its weight is not used); other targets add value x weight, and each layer's rotation, scaled
// towards the identity by its weight, conjugates the accumulated rotation. Edited and packed on
// the main thread, evaluated on any thread.
class PAnimationAdditiveBlenderController : public detail::PWeightedBlender<&detail::blendAdditive>
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationAdditiveBlenderController(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

} // namespace Ruviv
