/*
 * Tests each visited node for being an enabled camera of an accepted projection and remembers the
 * one that passes.
 */
#include "scene/PVisitorFindCamera.h"

#include "scene/PCameraNode.h"

namespace Ruviv {

bool PVisitorFindCamera::visit(PNode* node)
{
    if (!node->isA(&PCameraNode::classDescriptor) || !node->isEnabled()) {
        return false;
    }
    auto* camera = static_cast<PCameraNode*>(node);
    if (!camera->isPerspective() && !acceptOrthographic) {
        return false;
    }
    found = camera;
    return true;
}

} // namespace Ruviv
