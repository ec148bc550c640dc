/*
 * Frees a node's children once the walk has finished with their subtrees, and leaves the node
 * itself alone.
 */
#include "scene/PTraversalDelete.h"

#include "scene/PNode.h"

namespace Ruviv {

PTraversalResult PTraversalDelete::postVisit(PNode* node, PTraversalContext*)
{
    PNode* child = node->getFirstChild();
    while (child != nullptr) {
        PNode* next = child->getNextSibling();
        delete child;
        child = next;
    }
    return PTraversalResult::Continue;
}

} // namespace Ruviv
