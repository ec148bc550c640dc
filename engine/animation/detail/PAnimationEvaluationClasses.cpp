/*
 * Announces the evaluation graph's classes to the class system from one constant table, then
 * restarts the global animation time. registerEvaluationClasses walks the table in order, and the
 * size in a row decides which descriptor call the class gets. A new class therefore needs a new
 * row and no change to the loop.
 */
#include "animation/detail/PAnimationEvaluationClasses.h"

#include "animation/PAnimationAdditiveBlenderController.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationControllerPerlinNoise.h"
#include "animation/PAnimationEventController.h"
#include "animation/PAnimationNetworkInstanceMorphTarget.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationPackedTargetBlenderController.h"
#include "animation/PAnimationSlotFilter.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PAnimationTargetBlenderMorphTarget.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"

#include <cstdint>

namespace Ruviv::detail {

namespace {

struct EvaluationClass
{
    // The address of the class's static descriptor, which is updated in place. An address and a
    // sizeof are constants, so the table does not depend on the order in which static objects are
    // constructed.
    PClassDescriptor* descriptor;
    // Instance size of a concrete class; 0 for abstract and element-only classes.
    uint32_t objectSize;
};

// The size must be the sizeof of the class named in the same row. PTimeController stands before
// PTimeScaleOffsetController, which derives from it, and the loop keeps that order.
const EvaluationClass kEvaluationClasses[] = {
    {&PAnimationDataSource::classDescriptor, 0},
    {&PTimeController::classDescriptor, sizeof(PTimeController)},
    {&PTimeIntervalController::classDescriptor, sizeof(PTimeIntervalController)},
    {&PTimeScaleOffsetController::classDescriptor, sizeof(PTimeScaleOffsetController)},
    {&PAnimationController::classDescriptor, sizeof(PAnimationController)},
    {&PAnimationBlenderController::classDescriptor, 0},
    {&PAnimationBlenderController::inputClass, 0},
    {&PBlenderWeights::weightClass, 0},
    {&PAnimationWeightedBlenderController::classDescriptor, sizeof(PAnimationWeightedBlenderController)},
    {&PAnimationAdditiveBlenderController::classDescriptor, sizeof(PAnimationAdditiveBlenderController)},
    {&PAnimationEventController::classDescriptor, sizeof(PAnimationEventController)},
    {&PAnimationSlotFilter::classDescriptor, sizeof(PAnimationSlotFilter)},
    {&PAnimationSlotFilter::blockClass, 0},
    {&PAnimationControllerPerlinNoise::classDescriptor, sizeof(PAnimationControllerPerlinNoise)},
    {&PAnimationTargetBlenderController::classDescriptor, sizeof(PAnimationTargetBlenderController)},
    {&PAnimationPackedTargetBlenderController::classDescriptor,
     sizeof(PAnimationPackedTargetBlenderController)},
    {&PAnimationTargetBlenderMorphTarget::classDescriptor, sizeof(PAnimationTargetBlenderMorphTarget)},
    {&PAnimationNetworkInstance::classDescriptor, 0},
    {&PAnimationNetworkInstance::renameClass, 0},
    {&PAnimationNetworkInstanceSimpleHierarchy::classDescriptor,
     sizeof(PAnimationNetworkInstanceSimpleHierarchy)},
    {&PAnimationNetworkInstanceMorphTarget::classDescriptor, sizeof(PAnimationNetworkInstanceMorphTarget)},
};

} // namespace

void registerEvaluationClasses()
{
    for (const EvaluationClass& evaluationClass : kEvaluationClasses) {
        // 0 can serve as the marker because sizeof a C++ class is at least 1. PTimeController
        // takes the first branch with its size; PAnimationDataSource and
        // PBlenderWeights::weightClass hold 0 and take the second.
        if (evaluationClass.objectSize != 0) {
            evaluationClass.descriptor->setObjectSize(evaluationClass.objectSize);
        } else {
            evaluationClass.descriptor->registerClass();
        }
    }
    // A repeated call of this function would reset the time again, also for time controllers
    // already in use.
    PTimeController::resetGlobalTime();
}

} // namespace Ruviv::detail
