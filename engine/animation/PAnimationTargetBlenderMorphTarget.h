#pragma once

#include "animation/PAnimationTargetBlenderController.h"

namespace Ruviv {

// The target blender of a morph network ("ANIMATIONTARGETBLENDERMORPHTARGET"): it hands the value
// of every present slot to the "weights" parameter of the modifier network instance its target
// name is bound to, and writes nothing else. Loads, saves and clones as the base does. Runs where
// the base's applyToTargets runs.
class PAnimationTargetBlenderMorphTarget : public PAnimationTargetBlenderController
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationTargetBlenderMorphTarget(PDatabase* database, const char* name);
    ~PAnimationTargetBlenderMorphTarget() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 1 for a null instance or slot array; 7, nothing set, when the instance is not a morph-target
    // network instance. Otherwise every present slot whose target is bound to a modifier network
    // instance sets that instance's "weights" to the slot's values (as many as its key type has),
    // the other entries 0; slots bound to other objects or to nothing are skipped. 0.
    [[nodiscard]] PResult applyToTargets(PAnimationNetworkInstance* instance,
                                         const PAnimationSlot* slots) override;
};

} // namespace Ruviv
