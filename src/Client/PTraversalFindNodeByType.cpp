/*
 * Tests each visited node on the way down with isA, so a derived class matches too, and ends the
 * walk at the first match, leaving it for getFound.
 */
#include "Client/PTraversalFindNodeByType.h"

#include "core/PClassDescriptor.h"
#include "scene/PNode.h"

namespace Ruviv {

PTraversalFindNodeByType::PTraversalFindNodeByType(const PClassDescriptor* wanted)
    : PTraversal(0), wanted(wanted)
{
}

PTraversalResult PTraversalFindNodeByType::preVisit(PNode* node, PTraversalContext*)
{
    if (node->getType()->isA(wanted)) {
        found = node;
        return PTraversalResult::Stop;
    }
    return PTraversalResult::Continue;
}

PTraversalResult PTraversalFindNodeByType::postVisit(PNode*, PTraversalContext*)
{
    return PTraversalResult::Continue;
}

} // namespace Ruviv
