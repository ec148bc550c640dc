#pragma once

#include "scene/PTraversal.h"

namespace Ruviv {

// Deletes a subtree bottom-up: each post-visit deletes the node's children, which by then have no
// children left. Run it with traverseFrom; the start node itself is not deleted (the node
// destructor uses it for the descendants).
class PTraversalDelete : public PTraversal
{
public:
    PTraversalDelete() : PTraversal(0) {}

    // Deletes every child of the node, each child's next sibling read before it goes; Continue.
    PTraversalResult postVisit(PNode* node, PTraversalContext* context) override;
};

} // namespace Ruviv
