#pragma once

#include "render/PVisibleRenderNode.h"

namespace Ruviv {

// A visible render node that renders only when its bounding box is in view: the render traversal
// hooks first test the box against the traversal's culling matrix, once per traversal (the node's
// visible-in-traversal flag remembers the answer). Main thread, like every node.
class PRenderNode : public PVisibleRenderNode
{
public:
    static PClassDescriptor classDescriptor;

    using PVisibleRenderNode::PVisibleRenderNode;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The visible render node's hook when the box is in view; else the context unchanged.
    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    // False when the box is out of view; else the visible render node's answer.
    bool isVisibleForTraversal(PVisibleTraversal* traversal) override;
    // A compile job found the node visible: marks it so, then the visible render node's hook.
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;

private:
    // Tests the box once per traversal; true when it is in view.
    bool testVisible(const PVisibleTraversal* traversal);
};

} // namespace Ruviv
