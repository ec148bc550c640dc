/*
 * Hands engine initialise one constant module record whose step function prepares the scene
 * classes: the node classes are given their object sizes and the two node elements are registered.
 */
#include "scene/PSceneModule.h"

#include "core/PClassDescriptor.h"
#include "core/PEngineModule.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

namespace Ruviv {

namespace {

PResult initialiseStep(PInitialiseStep step)
{
    // Other steps pass straight through and report success, so this is the one step that does
    // work.
    if (step == PInitialiseStep::RegisterClasses) {
        PNode::classDescriptor.setObjectSize(sizeof(PNode));
        PNode::transformClass.registerClass();
        PNode::boundingBoxClass.registerClass();
        PRootNode::classDescriptor.setObjectSize(sizeof(PRootNode));
        PCameraNode::classDescriptor.setObjectSize(sizeof(PCameraNode));
        PLightNode::classDescriptor.setObjectSize(sizeof(PLightNode));
    }
    return PE_RESULT_NO_ERROR;
}

const PEngineModule sceneModule{"scene", &initialiseStep, nullptr};

} // namespace

const PEngineModule& getSceneEngineModule()
{
    return sceneModule;
}

} // namespace Ruviv
