#pragma once

#include "scene/PTraversal.h"

#include <cstddef>
#include <set>
#include <span>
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

    // The instances the render instances held before the walk, each once; valid while the walk lives
    // and does not walk again.
    std::span<Ruviv::PShaderInstance* const> getReplaced() const;

private:
    // An object holds a few instances: they are kept in place without a heap block and searched in
    // turn; only a walk that replaces more than kInline spills them into a vector, with a set to find
    // them by.
    static constexpr size_t kInline = 16;
    bool wasReplaced(const Ruviv::PShaderInstance* instance) const;

    Ruviv::PShaderInstance* shaderInstance;
    bool flag;
    Ruviv::PShaderInstance* inlineReplaced[kInline] = {};
    size_t inlineCount = 0;
    std::vector<Ruviv::PShaderInstance*> replaced;
    std::set<const Ruviv::PShaderInstance*> seen;
};
