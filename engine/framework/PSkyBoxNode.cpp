/*
 * Keeps sky geometry upright by rewriting the node's local matrix just before the base class
 * handles a visible walk. Both walk callbacks realign first and then delegate, so the base class
 * sees the corrected world matrix.
 */
#include "framework/PSkyBoxNode.h"

namespace Ruviv::Extra {

PClassDescriptor PSkyBoxNode::classDescriptor("SKYBOXNODE", &createInstance<PSkyBoxNode>,
                                              &PVisibleRenderNode::classDescriptor, nullptr, 0);

PSkyBoxNode::PSkyBoxNode(PDatabase* database, const char* name) : PVisibleRenderNode(database, name) {}

void PSkyBoxNode::alignToParent()
{
    const PNode* parent = getParent();
    if (parent == nullptr) {
        return;
    }
    const Vectormath::Aos::Matrix3 parentLinear = parent->getGlobalMatrix().getUpper3x3();
    if (determinant(parentLinear) == 0.0f) {
        return;
    }
    Vectormath::Aos::Matrix4 local = getLocalMatrix();
    // The parent's matrix times its inverse gives identity: under a parent scaled by 2, the local
    // scale becomes 0.5 and the world scale 1.
    local.setUpper3x3(inverse(parentLinear));
    setLocalMatrix(local);
    // The world matrix still holds the old local part until it is recomputed here.
    computeGlobalMatrixFromParent();
}

PTraversalContext* PSkyBoxNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal)
{
    alignToParent();
    return PVisibleRenderNode::onVisibleTransform(context, traversal);
}

PTraversalContext* PSkyBoxNode::onForcedVisibleTransform(PTraversalContext* context,
                                                         PVisibleTraversal* traversal)
{
    alignToParent();
    return PVisibleRenderNode::onForcedVisibleTransform(context, traversal);
}

} // namespace Ruviv::Extra
