/*
 * Sorts the render instances handed over during a walk into the two queues, and provides a walk
 * that updates global matrices as it descends. Instances are filtered by pass mask, given their
 * pre-render hook and inserted under a 64-bit key made for the traversal's camera. The
 * transforming walk replaces the base visit with one that does no box test, and keeps pending
 * siblings in a fixed array, recursing only when that is full. Parents must be visited before
 * their children, since a child's matrix is built from its parent's.
 */
#include "render/PVisibleTraversalRender.h"

#include "render/PRenderInstance.h"
#include "render/PShaderGroup.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

namespace Ruviv {

namespace {

// The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1
// and low 2 give 0x0000000100000002, so comparing the results compares the high words first.
uint64_t toQueueKey(const PRenderSortKey& key)
{
    return (uint64_t{key.high} << 32) | key.low;
}

} // namespace

PVisibleTraversalRender::PVisibleTraversalRender(PCameraNode* camera, uint32_t renderMask)
    : PVisibleTraversal(camera, 0), renderMask(renderMask)
{
}

void PVisibleTraversalRender::onVisibleNode(PNode*, PTraversalContext*) {}

uint64_t PVisibleTraversalRender::getSortedSortKey(const PRenderInstance* instance) const
{
    return toQueueKey(instance->getSortedSortKey(*getCamera()));
}

uint64_t PVisibleTraversalRender::getOpaqueSortKey(const PRenderInstance* instance) const
{
    return toQueueKey(instance->getOpaqueSortKey(*getCamera()));
}

PResult PVisibleTraversalRender::queueRenderInstance(PRenderInstance* instance)
{
    const PShaderGroup* group = instance->getShaderGroup();
    if (group == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (group->getInstancesRequireSorting()) {
        return getSortedQueue().insertSized(instance, getSortedSortKey(instance));
    }
    return getOpaqueQueue().insertSized(instance, getOpaqueSortKey(instance));
}

void PVisibleTraversalRender::queueRenderInstances(PRenderInstance* first)
{
    for (PRenderInstance* instance = first; instance != nullptr;) {
        PRenderInstance* next = instance->getNextRenderInstance();
        const PShaderGroup* group = instance->getShaderGroup();
        // A group whose mask is 0 is passed over even with every render mask bit set. The
        // pre-render hook comes before queueing, so the sort key is computed from the instance as
        // the hook leaves it.
        if (group != nullptr && (group->getPassConfigMask() & renderMask) != 0) {
            (void)instance->preRender(getId(), getCamera());
            // A full sort tree drops the instance from this frame; nothing more can be done here.
            (void)queueRenderInstance(instance);
        }
        instance = next;
    }
}

PTraversalContext* PVisibleTraversalTransformAndRender::visitNodeWithTransform(PNode* node,
                                                                               PTraversalContext* context)
{
    // The matrix is computed only when the stamp changes, so a later visit in the same traversal
    // keeps it. The start node's parent is not visited by this walk, so its global matrix is used
    // as it stands.
    if (node->getTraversalStamp() != getId()) {
        node->setVisibleInTraversal(false);
        node->setTraversalStamp(getId());
        node->computeGlobalMatrixFromParent();
    }
    return node->onVisibleTransform(context, this);
}

void PVisibleTraversalTransformAndRender::walk(PNode* node, PTraversalContext* context)
{
    // Pending siblings keep the context their parent handed down.
    struct Pending
    {
        PNode* node;
        PTraversalContext* context;
    };
    Pending pending[kStackSize];
    uint32_t depth = 0;
    for (;;) {
        while (node != nullptr) {
            PTraversalContext* childContext = visitNodeWithTransform(node, context);
            PNode* child = skipsChildren(node) ? nullptr : node->getFirstChild();
            PNode* next = node->getNextSibling();
            if (child == nullptr) {
                node = next;
                continue;
            }
            if (next != nullptr) {
                // With all slots taken, the child's whole level is walked in a new frame with its
                // own array. Then the loop goes on with the sibling under the unchanged context,
                // so the order stays pre-order.
                if (depth == kStackSize) {
                    walk(child, childContext);
                    node = next;
                    continue;
                }
                // Only a node with both a child and a later sibling uses a slot; long sibling
                // chains without children use none.
                pending[depth++] = Pending{next, context};
            }
            node = child;
            context = childContext;
        }
        if (depth == 0) {
            return;
        }
        // The sibling stored last belongs to the deepest unfinished level, so taking it first
        // keeps pre-order: A with child a and sibling B is walked as A, a, B.
        --depth;
        node = pending[depth].node;
        context = pending[depth].context;
    }
}

void PVisibleTraversalTransformAndRender::visitSubtree(PNode* node, PTraversalContext* context)
{
    PTraversalContext* childContext = visitNodeWithTransform(node, context);
    walk(node->getFirstChild(), childContext);
}

void PVisibleTraversalTransformAndRender::visitSubtreeRecursive(PNode* node, PTraversalContext* context)
{
    visitSubtree(node, context);
}

void PVisibleTraversalTransformAndRender::traverse(PNode* node, PTraversalContextCallback callback)
{
    traverseIterative(node, callback);
}

void PVisibleTraversalTransformAndRender::traverseIterative(PNode* node, PTraversalContextCallback callback)
{
    // beginWalk renews the matrices but not the rectangle, so the rectangle is reset here to match
    // them.
    for (int i = 0; i < 4; ++i) {
        viewRectangle[i] = kFullView[i];
    }
    PTraversalContext* context = beginWalk(node, 1, callback);
    visitSubtree(node, context);
    flushDeferred(context);
}

} // namespace Ruviv
