#pragma once

#include "scene/PTraversal.h"

#include <set>
#include <vector>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

// A walk that gives every render instance of a subtree one shader instance (or none) and collects the
// shader instances it replaced, each once, in the order first met. One walk per object; main thread.
class ReplaceShadersInNode : public Ruviv::PTraversal
{
public:
    ReplaceShadersInNode(Ruviv::PShaderInstance* shaderInstance, bool flag);

    Ruviv::PTraversalResult preVisit(Ruviv::PNode* node, Ruviv::PTraversalContext* context) override;

    // The instances the render instances held before the walk, each once.
    const std::vector<Ruviv::PShaderInstance*>& getReplaced() const { return replaced; }

private:
    Ruviv::PShaderInstance* shaderInstance;
    bool flag;
    std::vector<Ruviv::PShaderInstance*> replaced;
    std::set<Ruviv::PShaderInstance*> seen;
};
