/*
 * Supplies the pieces that make the base network instance bind targets by plain object name. The
 * setter links a blender, drops the memory of the resolved set and runs the base's prepare.
 * Prepare hands a set's names to the base's findTargets, for which the findTarget here decides how
 * a single name is looked up.
 */
#include "animation/PAnimationNetworkInstanceMorphTarget.h"

#include "core/PDatabase.h"
#include "core/PLinkHandler.h"

namespace Ruviv {

PClassDescriptor PAnimationNetworkInstanceMorphTarget::classDescriptor(
    "ANIMATIONNETWORKINSTANCEMORPHTARGET", &createInstance<PAnimationNetworkInstanceMorphTarget>,
    &PAnimationNetworkInstance::classDescriptor, nullptr, 0);

PAnimationNetworkInstanceMorphTarget::PAnimationNetworkInstanceMorphTarget(PDatabase* database,
                                                                           const char* name)
    : PAnimationNetworkInstance(database, name)
{
}

PAnimationNetworkInstanceMorphTarget::~PAnimationNetworkInstanceMorphTarget() = default;

// A failed link returns before the resolved set is forgotten, so prepare is not run.
PResult PAnimationNetworkInstanceMorphTarget::setRootController(PAnimationTargetBlenderController* controller)
{
    const PResult result = setTarget(controller, getDefaultLinkHandler());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Without this, prepare would keep the old bindings whenever the blender's set is the one
    // already resolved.
    forgetResolvedSet();
    return prepare();
}

// The whole name is the lookup key, with no "#" parsing. The object is overwritten even on
// failure, while detail is left as it came in.
PResult PAnimationNetworkInstanceMorphTarget::findTarget(const char* name, PAnimationTargetBinding& binding)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    binding.object = getDatabase()->findObject(name);
    return binding.object != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_NOT_FOUND;
}

} // namespace Ruviv
