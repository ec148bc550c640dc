#pragma once

#include "scene/PFindTraversal.h"

namespace Ruviv {

class PCameraNode;

// Finds the first enabled camera of a subtree in pre-order: a perspective one, or also an
// orthographic one when the finder accepts those.
class PVisitorFindCamera : public PFindTraversal
{
public:
    explicit PVisitorFindCamera(bool acceptOrthographic) : acceptOrthographic(acceptOrthographic) {}

    // True, recording the camera, for an enabled camera node of an accepted kind.
    bool visit(PNode* node) override;

    // The camera found, null until one is.
    PCameraNode* getFound() const { return found; }

private:
    PCameraNode* found = nullptr;
    bool acceptOrthographic;
};

} // namespace Ruviv
