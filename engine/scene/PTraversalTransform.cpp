/*
 * Recomputes each visited node's global matrix before the walk reaches its children.
 */
#include "scene/PTraversalTransform.h"

#include "scene/PNode.h"

namespace Ruviv {

PTraversalResult PTraversalTransform::preVisit(PNode* node, PTraversalContext*)
{
    node->computeGlobalMatrixFromParent();
    return PTraversalResult::Continue;
}

} // namespace Ruviv
