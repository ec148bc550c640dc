#pragma once

#include "scene/PTraversal.h"

namespace Ruviv {

class PClassDescriptor;

// A walk that stops at the first node (in walk order) of a class or a class derived from it. Built
// on the stack for one walk.
class PTraversalFindNodeByType : public PTraversal
{
public:
    explicit PTraversalFindNodeByType(const PClassDescriptor* wanted);

    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override;
    PTraversalResult postVisit(PNode* node, PTraversalContext* context) override;

    // The node found, null when none matched.
    PNode* getFound() const { return found; }

private:
    const PClassDescriptor* wanted;
    PNode* found = nullptr;
};

} // namespace Ruviv
