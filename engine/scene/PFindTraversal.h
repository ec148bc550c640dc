#pragma once

#include "scene/PTraversal.h"

namespace Ruviv {

// Base of the finders: a pre-order walk over a subtree that stops at the first node whose test
// (visit) answers true. The walk follows the parent links instead of recursing, hands no context
// down and leaves the pre- and post-visits of PTraversal unused.
class PFindTraversal : public PTraversal
{
public:
    PFindTraversal() : PTraversal(0) {}

    // The per-node test; true ends the walk.
    virtual bool visit(PNode* node) = 0;

    // Visits root, then its descendants in pre-order (never root's siblings). The node whose visit
    // ended the walk, or null when none did (also for a null root).
    PNode* visitUntil(PNode* root);
};

} // namespace Ruviv
