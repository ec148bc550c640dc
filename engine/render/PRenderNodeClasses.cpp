/*
 * Stores each node class's object size in its descriptor; the skin joint class, a sub-element and
 * not a node, is registered by an explicit call instead.
 */
#include "render/PRenderNodeClasses.h"

#include "render/PCompileNode.h"
#include "render/PSkinNode.h"
#include "render/PVisiblePortalNode.h"

namespace Ruviv {

void registerRenderNodeClasses()
{
    PSkinNode::classDescriptor.setObjectSize(sizeof(PSkinNode));
    PSkinNode::skinJointClass.registerClass();
    PCompileNode::classDescriptor.setObjectSize(sizeof(PCompileNode));
    PVisiblePortalNode::classDescriptor.setObjectSize(sizeof(PVisiblePortalNode));
    PPortalNode::classDescriptor.setObjectSize(sizeof(PPortalNode));
}

} // namespace Ruviv
