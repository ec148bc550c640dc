#include "Foundation/ReplaceShadersInNode.h"

#include "render/PRenderInstance.h"
#include "render/PVisibleRenderNode.h"

ReplaceShadersInNode::ReplaceShadersInNode(Ruviv::PShaderInstance* shaderInstance, bool flag)
    : PTraversal(0), shaderInstance(shaderInstance), flag(flag)
{
}

Ruviv::PTraversalResult ReplaceShadersInNode::preVisit(Ruviv::PNode* node, Ruviv::PTraversalContext*)
{
    if (node->isVisibleRenderNode()) {
        auto* visible = static_cast<Ruviv::PVisibleRenderNode*>(node);
        for (Ruviv::PRenderInstance* instance = visible->getFirstRenderInstance(); instance != nullptr;
             instance = instance->getNextRenderInstance()) {
            Ruviv::PShaderInstance* old = instance->getShaderInstance();
            if (old != nullptr && old != shaderInstance && seen.insert(old).second) {
                replaced.push_back(old);
            }
            // An instance the render instance refuses (one without a group) leaves it as it was.
            (void)instance->setShaderInstance(shaderInstance, flag);
        }
    }
    return Ruviv::PTraversalResult::Continue;
}
