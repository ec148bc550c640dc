#pragma once

#include "scene/PNode.h"

namespace Ruviv {

// A plain grouping node of skeleton hierarchies ("BUNDLENODE"): a node with a class of its own and
// no behaviour beyond the node's. Main thread, like every node.
class PBundleNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    using PNode::PNode;

    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

} // namespace Ruviv
