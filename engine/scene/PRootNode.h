#pragma once

#include "base/PPointerList.h"
#include "scene/PNode.h"

namespace Ruviv {

// The top of a scene: a node listed in its database's scene list that also keeps the light nodes
// of its subtree (PLightNode objects) in the order they were found, and
// hands the enabled ones down to traversals in the child context. Not locked, like every node.
class PRootNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    PRootNode(PDatabase* database, const char* name);
    // Takes itself out of its database's scene list (also while it still has a parent); the light
    // list goes (the lights stay).
    ~PRootNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // PE_RESULT_INVALID_ARGUMENT when the light is listed already, PE_RESULT_NULL_POINTER_ARGUMENT for null,
    // PE_RESULT_OUT_OF_MEMORY without memory.
    [[nodiscard]] PResult addLight(PNode* light);
    // PE_RESULT_INVALID_ARGUMENT when the light is not listed.
    [[nodiscard]] PResult removeLight(const PNode* light);
    // The listed lights, in the order they were found (items are PNode pointers).
    const PPointerList& getLights() const { return lights; }

    // The node's load, then every light of the loaded subtree is listed.
    [[nodiscard]] PResult load(PParser& parser) override;
    // The node's after-load, then the root files itself in its database's scene list.
    [[nodiscard]] PResult afterLoad() override;

    // Lists every light of the child's subtree (the child first, in pre-order).
    void onDescendantAdded(PNode* parent, PNode* child) override;
    // Takes every node of the child's subtree out of the light list.
    void onDescendantRemoved(PNode* parent, PNode* child) override;
    // Empties the light list, whose lights then go apart from this node, and lets go of the children
    // as any node does.
    void onDatabaseTeardown() override;
    // Null for a null context. Otherwise a copy of the context (copyTo) whose light array, from the
    // global scratch heap, holds the enabled listed lights in list order, each with its global
    // matrix brought up to date for this root's traversal stamp. When the scratch heap is exhausted
    // the context itself, or a copy without lights.
    PTraversalContext* childContext(PTraversalContext* context, uint32_t flag) override;

private:
    PPointerList lights;
};

} // namespace Ruviv
