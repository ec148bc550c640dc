#pragma once

#include "animation/detail/PWeightedBlender.h"

namespace Ruviv {

// The weighted average of its inputs ("ANIMATIONWEIGHTEDBLENDERCONTROLLER"): cross-fades between
// animations. Rotations are aligned to the hemisphere of the running sum and averaged
// component-wise, not normalised. A target whose present inputs weigh 0 in all stays absent.
// Edited and packed on the main thread, evaluated on any thread.
class PAnimationWeightedBlenderController : public detail::PWeightedBlender<&detail::blendWeighted>
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationWeightedBlenderController(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

} // namespace Ruviv
