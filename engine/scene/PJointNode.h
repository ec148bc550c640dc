#pragma once

#include "scene/PNode.h"

namespace Ruviv {

// One bone of a skinned mesh in the scene graph: a plain node that moves itself to the front of its
// parent's children whenever its parent is set, so depth-first walks reach a parent's joints before
// its other children. Skin nodes (PSkinNode) list the joints that deform them. Main thread, like
// every node.
class PJointNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    using PNode::PNode;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Stores the parent, then moves the joint to the head of the parent's children.
    // PE_RESULT_INSUFFICIENT_DATA when the parent's list does not hold the joint.
    [[nodiscard]] PResult setParent(PNode* parent) override;
};

} // namespace Ruviv
