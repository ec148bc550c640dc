#include "scene/PSceneModule.h"

#include "core/PClassDescriptor.h"
#include "core/PEngineModule.h"
#include "scene/PBundleNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PPlaceHolder.h"
#include "scene/PRootNode.h"
#include "scene/PSkeleton.h"

namespace Ruviv {

namespace {

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        PNode::classDescriptor.setObjectSize(sizeof(PNode));
        PNode::transformClass.registerClass();
        PNode::boundingBoxClass.registerClass();
        PRootNode::classDescriptor.setObjectSize(sizeof(PRootNode));
        PCameraNode::classDescriptor.setObjectSize(sizeof(PCameraNode));
        PLightNode::classDescriptor.setObjectSize(sizeof(PLightNode));
        PJointNode::classDescriptor.setObjectSize(sizeof(PJointNode));
        PBundleNode::classDescriptor.setObjectSize(sizeof(PBundleNode));
        PSkeleton::classDescriptor.setObjectSize(sizeof(PSkeleton));
        PSkeleton::inverseBindMatrixClass.registerClass();
        PLightInfluenceNode::classDescriptor.setObjectSize(sizeof(PLightInfluenceNode));
        PLightInfluenceNode::influenceClass.registerClass();
        PPlaceHolder::classDescriptor.setObjectSize(sizeof(PPlaceHolder));
        PPlaceHolder::transformClass.registerClass();
        PPlaceHolderPoint::classDescriptor.setObjectSize(sizeof(PPlaceHolderPoint));
        PPlaceHolderCube::classDescriptor.setObjectSize(sizeof(PPlaceHolderCube));
        PPlaceHolderSphere::classDescriptor.setObjectSize(sizeof(PPlaceHolderSphere));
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
