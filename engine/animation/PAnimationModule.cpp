#include "animation/PAnimationModule.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationHierarchyNode.h"
#include "animation/PAnimationSet.h"
#include "animation/detail/PAnimationEvaluationClasses.h"
#include "core/PClassDescriptor.h"
#include "core/PEngineModule.h"

#include <cstdint>

namespace Ruviv {

namespace {

struct AnimationClass
{
    PClassDescriptor* descriptor;
    // Instance size of a concrete class; 0 for abstract and element-only classes.
    uint32_t objectSize;
};

const AnimationClass kAnimationClasses[] = {
    {&PAnimationChannelDataBlock::classDescriptor, sizeof(PAnimationChannelDataBlock)},
    {&PAnimationChannelDataBlock::keysClass, 0},
    {&PAnimationChannel::classDescriptor, sizeof(PAnimationChannel)},
    {&PAnimationHierarchyNode::classDescriptor, 0},
    {&PAnimation::classDescriptor, sizeof(PAnimation)},
    {&PAnimation::channelRefClass, 0},
    {&PAnimation::constantChannelClass, 0},
    {&PAnimationSet::classDescriptor, sizeof(PAnimationSet)},
    {&PAnimationSet::animationRefClass, 0},
    {&PAnimationEventList::classDescriptor, sizeof(PAnimationEventList)},
    {&PAnimationEventList::eventClass, 0},
};

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        for (const AnimationClass& animationClass : kAnimationClasses) {
            if (animationClass.objectSize != 0) {
                animationClass.descriptor->setObjectSize(animationClass.objectSize);
            } else {
                animationClass.descriptor->registerClass();
            }
        }
        detail::registerEvaluationClasses();
    }
    return PE_RESULT_NO_ERROR;
}

const PEngineModule animationModule{"animation", &initialiseStep, nullptr};

} // namespace

const PEngineModule& getAnimationEngineModule()
{
    return animationModule;
}

} // namespace Ruviv
