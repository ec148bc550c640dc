#pragma once

#include "scene/PTraversal.h"

namespace Ruviv {

// Brings the global matrices of a subtree up to date, parents before children: run it with
// traverseFrom, which first updates the start node's ancestors.
class PTraversalTransform : public PTraversal
{
public:
    PTraversalTransform() : PTraversal(0) {}

    // global = parent's global x local (local without a parent); Continue.
    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override;
};

} // namespace Ruviv
