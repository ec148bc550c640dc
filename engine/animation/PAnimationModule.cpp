/*
 * Plugs the animation library into engine start and shutdown through one module record that holds
 * two step functions and a dependency list. At start the engine passes initialiseStep one step at
 * a time: it registers the element classes, then the built-in modifiers, then creates job memory,
 * jobs and the built-in networks, depending on the step given. terminateStep releases the networks
 * and the job resources in two separate steps. Steps that neither function tests for do nothing.
 */
#include "animation/PAnimationModule.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationHierarchyNode.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PDynamicStream.h"
#include "animation/PModifierJobMemoryPool.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierNetworkMultiInstance.h"
#include "animation/PModifierRegistry.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "animation/detail/PAnimationEvaluationClasses.h"
#include "base/PPrint.h"
#include "core/PClassDescriptor.h"
#include "core/PEngineModule.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterfaceBound.h"
#include "render/PRenderModule.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"

#include <cstdint>

namespace Ruviv {

namespace {

// A row of the registration table. The size also selects how the class is handled: initialiseStep
// calls setObjectSize for a nonzero size and registerClass for 0.
struct AnimationClass
{
    PClassDescriptor* descriptor;
    // Instance size of a concrete class; 0 for abstract and element-only classes.
    uint32_t objectSize;
};

// A class that can be instantiated needs its own sizeof here, not that of its base; element
// descriptors such as keysClass describe no object and take 0.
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
    {&PModifierNetwork::classDescriptor, sizeof(PModifierNetwork)},
    {&PModifierNetwork::entryClass, 0},
    {&PModifierNetwork::connectionClass, 0},
    {&PMorphModifierWeightsUserDataObject::classDescriptor, sizeof(PMorphModifierWeightsUserDataObject)},
    {&PMorphModifierWeightsUserDataObject::weightsClass, 0},
    {&PDynamicStream::classDescriptor, sizeof(PDynamicStream)},
    {&PModifierNetworkInstance::classDescriptor, sizeof(PModifierNetworkInstance)},
    {&PModifierNetworkInstance::modifierInputClass, 0},
    {&PModifierNetworkInstance::dynamicStreamClass, 0},
    {&PModifierNetworkInstance::compileClass, 0},
    {&PModifierNetworkInstance::uniqueInputClass, 0},
    {&PModifierNetworkInstance::uniqueModifierInputClass, 0},
    {&PModifierNetworkInstance::dynamicStreamTypeClass, 0},
    {&PModifierNetworkInstance::packetSizeIdsClass, 0},
    {&PModifierNetworkInstance::packetSizeSourcesClass, 0},
    {&PModifierNetworkInstance::packetClass, 0},
    {&PModifierNetworkInstance::inputElementSizesClass, 0},
    {&PModifierNetworkInstance::inputRealignFlagsClass, 0},
    {&PModifierNetworkMultiInstance::classDescriptor, sizeof(PModifierNetworkMultiInstance)},
};

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        // The dynamic stream derives from the render stream and the instances from the render
        // stream instance; registering a class again changes nothing, so this holds whichever
        // module runs first.
        PRenderStream::classDescriptor.registerClass();
        PRenderInterfaceBound::classDescriptor.registerClass();
        PRenderInstance::classDescriptor.registerClass();
        PRenderStreamInstance::classDescriptor.registerClass();
        // Runs after the render classes above, because some descriptors in the table belong to
        // classes derived from them.
        for (const AnimationClass& animationClass : kAnimationClasses) {
            if (animationClass.objectSize != 0) {
                animationClass.descriptor->setObjectSize(animationClass.objectSize);
            } else {
                animationClass.descriptor->registerClass();
            }
        }
        detail::registerEvaluationClasses();
    }
    if (step == PInitialiseStep::RegisterNamedRecords) {
        registerBuiltInModifiers();
    }
    if (step == PInitialiseStep::CreateEngineObjects) {
        // The jobs are initialised only once their memory is there; a failure of either one ends
        // the step before any network is made.
        PResult result = initialiseModifierJobMemory();
        if (result == PE_RESULT_NO_ERROR) {
            result = initialiseModifierJobs();
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // A failure here is printed but does not end the step: result is overwritten by
        // initialiseJobs below, so the engine can start without the built-in networks.
        result = PModifierNetwork::createBuiltInModifierNetworks();
        if (result != PE_RESULT_NO_ERROR) {
            printf("Ruviv::initialise: the built-in modifier networks could not be made: %s\n",
                   PError::getErrorString(result));
        }
        // Unlike the networks above, these jobs are required, and their error is returned to the
        // engine.
        result = PAnimationNetworkInstance::initialiseJobs();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

void terminateStep(PTerminateStep step)
{
    // The built-in networks go in their own step, apart from the job resources below.
    if (step == PTerminateStep::ReleaseNamedRecords) {
        PModifierNetwork::clearBuiltInModifierNetworks();
    }
    if (step == PTerminateStep::ReleaseAllocators) {
        // The modifier jobs end before their memory is released, the reverse of the order in which
        // initialiseStep set them up.
        terminateModifierJobs();
        terminateModifierJobMemory();
        PAnimationNetworkInstance::terminateJobs();
        // A null buffer of size 0 takes back whatever scratch memory was set, once terminateJobs
        // has run.
        PAnimationNetworkInstance::setScratch(nullptr, 0);
    }
}

// The list ends with a null entry. The render module is named because animation classes derive
// from render classes.
const PEngineModuleGetter animationDependencies[] = {&getRenderEngineModule, nullptr};
// Holds pointers to the step functions and the dependency list, which all have static lifetime, so
// getAnimationEngineModule can hand out a reference at any time after static initialisation.
const PEngineModule animationModule{"animation", &initialiseStep, &terminateStep, animationDependencies};

} // namespace

const PEngineModule& getAnimationEngineModule()
{
    return animationModule;
}

} // namespace Ruviv
