/*
 * Walks a subtree, puts one shader instance on the render instances of its visible nodes and
 * remembers which others were there. Each node visit notes the old instance before overwriting it,
 * and getReplaced hands out the list afterwards from whichever of the two stores is in use.
 */
#include "Foundation/ReplaceShadersInNode.h"

#include "render/PRenderInstance.h"
#include "render/PVisibleRenderNode.h"

#include <algorithm>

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
            // Render instances without a shader, or already holding the new one, add nothing to
            // the list but are still set below.
            if (old != nullptr && old != shaderInstance && !wasReplaced(old)) {
                if (inlineCount < kInline) {
                    inlineReplaced[inlineCount++] = old;
                } else {
                    // Reached first by the 17th distinct instance: the 16 kept in place are copied
                    // ahead of it, so the order first met survives.
                    if (replaced.empty()) {
                        replaced.assign(inlineReplaced, inlineReplaced + kInline);
                        seen.insert(inlineReplaced, inlineReplaced + kInline);
                    }
                    replaced.push_back(old);
                    seen.insert(old);
                }
            }
            // An instance the render instance refuses (one without a group) leaves it as it was.
            (void)instance->setShaderInstance(shaderInstance, flag);
        }
    }
    return Ruviv::PTraversalResult::Continue;
}

bool ReplaceShadersInNode::wasReplaced(const Ruviv::PShaderInstance* instance) const
{
    // A filled vector marks the spill; from then on the set knows every instance, including the
    // first 16.
    if (!replaced.empty()) {
        return seen.count(instance) != 0;
    }
    return std::find(inlineReplaced, inlineReplaced + inlineCount, instance) != inlineReplaced + inlineCount;
}

std::span<Ruviv::PShaderInstance* const> ReplaceShadersInNode::getReplaced() const
{
    if (!replaced.empty()) {
        return replaced;
    }
    return {inlineReplaced, inlineCount};
}
