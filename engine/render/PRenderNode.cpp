/*
 * Adds a bounding-box test in front of the visible render node's traversal hooks. The two ordinary
 * hooks go on to the base class only when the test passes, while the forced hook skips it.
 */
#include "render/PRenderNode.h"

#include "render/PVisibleTraversal.h"

namespace Ruviv {

PClassDescriptor PRenderNode::classDescriptor("RENDERNODE", &createInstance<PRenderNode>,
                                              &PVisibleRenderNode::classDescriptor, nullptr, 0);

bool PRenderNode::testVisible(const PVisibleTraversal* traversal)
{
    // Only a positive answer is kept: while the flag is false, each call tests the box again.
    if (!isVisibleInTraversal()) {
        setVisibleInTraversal(
            !PVisibleTraversal::isBoxCulled(this, traversal->getCullingMatrix(), getGlobalMatrix()));
    }
    return isVisibleInTraversal();
}

PTraversalContext* PRenderNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal)
{
    return testVisible(traversal) ? PVisibleRenderNode::onVisibleTransform(context, traversal) : context;
}

bool PRenderNode::isVisibleForTraversal(PVisibleTraversal* traversal)
{
    return testVisible(traversal) && PVisibleRenderNode::isVisibleForTraversal(traversal);
}

PTraversalContext* PRenderNode::onForcedVisibleTransform(PTraversalContext* context,
                                                         PVisibleTraversal* traversal)
{
    // Set before the base hook runs, so a testVisible call from then on passes without a box test.
    setVisibleInTraversal(true);
    return PVisibleRenderNode::onForcedVisibleTransform(context, traversal);
}

} // namespace Ruviv
