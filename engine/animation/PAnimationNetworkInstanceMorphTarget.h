#pragma once

#include "animation/PAnimationNetworkInstance.h"

namespace Ruviv {

// The network instance that drives morphed meshes ("ANIMATIONNETWORKINSTANCEMORPHTARGET"): every
// target name is the name of an object of the instance's own database, normally a modifier network
// instance whose "weights" parameter a morph-target blender writes. Loads, saves and clones as the
// base does. Main thread, except while a job evaluates it (see the base).
class PAnimationNetworkInstanceMorphTarget : public PAnimationNetworkInstance
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationNetworkInstanceMorphTarget(PDatabase* database, const char* name);
    ~PAnimationNetworkInstanceMorphTarget() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Links the root blender through the default link handler; on success binds the targets anew
    // and prepares the instance. The first error.
    [[nodiscard]] PResult setRootController(PAnimationTargetBlenderController* controller);

    // 1 for a null name; the database's object of that name, 19 when there is none.
    [[nodiscard]] PResult findTarget(const char* name, PAnimationTargetBinding& binding) override;
};

} // namespace Ruviv
