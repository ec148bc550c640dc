/*
 * In preVisit a node recomputes its global matrix from its parent; traversal then continues.
 */
#include "core/PTraversalTransform.h"

#include "core/PNode.h"

namespace Ruviv {

PTraversalResult PTraversalTransform::preVisit(PNode* node, PTraversalContext*)
{
    node->computeGlobalMatrixFromParent();
    return PTraversalResult::Continue;
}

} // namespace Ruviv
