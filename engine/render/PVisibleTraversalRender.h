#pragma once

#include "render/PVisibleTraversal.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;

// The render traversal that queues what it draws: every render instance handed to it whose shader
// group's pass configuration mask shares a bit with the render mask goes into the sorted tree
// (groups that ask for sorting: far to near) or the opaque tree (by sort priority and streams,
// then near to far). Main thread only.
class PVisibleTraversalRender : public PVisibleTraversal
{
public:
    // All bits: every instance whose group has a pass configuration is queued.
    static constexpr uint32_t kAllPasses = 0xFFFFFFFFu;

    PVisibleTraversalRender(PCameraNode* camera, uint32_t renderMask);

    // Nothing: render nodes hand their instances to renderInstances.
    void onVisibleNode(PNode* node, PTraversalContext* context) override;
    // For each instance of the list in order (the next one read before the current one is
    // handled): instances without shader instance or group, or whose group's pass configuration
    // mask shares no bit with the render mask, are passed over; the others get their pre-render
    // hook (with this traversal's id and camera) and are queued.
    void queueRenderInstances(PRenderInstance* first) override;

    // Queues an instance in the sorted or the opaque tree by its group's "instancesRequireSorting"
    // flag. PE_RESULT_INVALID_ARGUMENT for an instance without shader instance or group, which is not
    // queued; PE_RESULT_OUT_OF_MEMORY when no tree entry can be had. The instance must have an owning
    // node (its depth is that node's).
    [[nodiscard]] PResult queueRenderInstance(PRenderInstance* instance);
    // The keys the instance is queued under for this traversal's camera, as 64-bit values (high
    // word first): far to near for the sorted tree; priority OR stream hash, then near to far for
    // the opaque tree.
    uint64_t getSortedSortKey(const PRenderInstance* instance) const;
    uint64_t getOpaqueSortKey(const PRenderInstance* instance) const;

    uint32_t getRenderMask() const { return renderMask; }

private:
    uint32_t renderMask;
};

// A render traversal that also brings every node's global matrix up to date on the way down
// (parent's global x local, once per traversal) and makes no culling test of its own: render nodes
// test their boxes in their hooks. Both of its walks run in pre-order, each from the start node
// alone (mode 1), with the full view. Main thread only.
class PVisibleTraversalTransformAndRender : public PVisibleTraversalRender
{
public:
    // Pending siblings the walk keeps before it recurses.
    static constexpr uint32_t kStackSize = 15;

    using PVisibleTraversalRender::PVisibleTraversalRender;

    void visitSubtree(PNode* node, PTraversalContext* context) override;
    void visitSubtreeRecursive(PNode* node, PTraversalContext* context) override;
    void traverse(PNode* node, PTraversalContextCallback callback) override;
    void traverseIterative(PNode* node, PTraversalContextCallback callback) override;

private:
    // Stamps the node and, the first time in this traversal, sets its global matrix from the
    // parent's (the local matrix without a parent); answers its onVisibleTransform.
    PTraversalContext* visitNodeWithTransform(PNode* node, PTraversalContext* context);
    // Pre-order over node, its later siblings and their subtrees.
    void walk(PNode* node, PTraversalContext* context);
};

} // namespace Ruviv
