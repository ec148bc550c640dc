/*
 * Walks a subtree with a plain loop, testing a node before asking PNode::nextInSubtree for its
 * successor.
 */
#include "scene/PFindTraversal.h"

#include "scene/PNode.h"

namespace Ruviv {

PNode* PFindTraversal::visitUntil(PNode* root)
{
    for (PNode* node = root; node != nullptr; node = PNode::nextInSubtree(node, root)) {
        if (visit(node)) {
            return node;
        }
    }
    return nullptr;
}

} // namespace Ruviv
