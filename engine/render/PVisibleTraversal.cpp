/*
 * Walks a scene graph for one camera, testing each node's box in clip space and handing the nodes
 * that pass to the visibility hooks. A walk takes the camera's matrices and a start context first;
 * after that, each node's transform hook answers the context its children receive, while siblings
 * share the one their parent handed down. The traversal id stamped on nodes tells a flag set in
 * this traversal from one left by another. Nested walks through a narrower view reuse the same id
 * and hooks. Nodes queued in deferred records get their hook after the main walk.
 */
#include "render/PVisibleTraversal.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "render/PCompileNode.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <cstring>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector4;

PVisibleTraversal::PVisibleTraversal(PCameraNode* camera, uint32_t flags)
    : id(PTraversal::takeTraversalId()), camera(camera), flags(flags)
{
}

// The comparisons are strict, so a point exactly on a plane counts as inside. The point (3, 0, -5)
// with w = 2 gives 1 | 32 = 33. With a negative w a point can set both bits of an axis: x = 0, w =
// -1 gives 1 | 8.
uint32_t PVisibleTraversal::clipOutcode(const Vector4& p)
{
    const float w = p.getW();
    return (p.getX() > w ? 1u : 0u) | (p.getY() > w ? 2u : 0u) | (p.getZ() > w ? 4u : 0u) |
           (p.getX() < -w ? 8u : 0u) | (p.getY() < -w ? 16u : 0u) | (p.getZ() < -w ? 32u : 0u);
}

bool PVisibleTraversal::isBoxCulled(const PNode* node, const Matrix4& matrix, const Matrix4& world)
{
    const Matrix4 m = matrix * world;
    const Point3& lo = node->getBoundsMinimum();
    const Point3& hi = node->getBoundsMaximum();
    // Starts with all bits set so the first corner's outcode passes through the AND unchanged.
    // Once it reaches 0 no single plane can have every corner outside, and the loop stops. The
    // test is conservative: a box outside the volume whose corners share no plane is kept.
    uint32_t common = ~0u;
    for (uint32_t corner = 0; corner < 8 && common != 0; ++corner) {
        // The bits of the corner index pick maximum or minimum per axis: corner 5 (binary 101)
        // takes the maximum x, the minimum y and the maximum z.
        const Point3 p((corner & 1) != 0 ? hi.getX() : lo.getX(), (corner & 2) != 0 ? hi.getY() : lo.getY(),
                       (corner & 4) != 0 ? hi.getZ() : lo.getZ());
        common &= clipOutcode(m * Vector4(p));
    }
    return common != 0;
}

PRenderQueueEntry* PVisibleTraversal::flattenSortTree(PRenderSortTree& tree,
                                                      PRenderQueueStatistics* statistics)
{
    return tree.flatten(statistics);
}

PTraversalContext* PVisibleTraversal::visitNode(PNode* node, PTraversalContext* context)
{
    // A different stamp means the visible flag dates from another traversal, so it must be cleared
    // before the test below reads it.
    if (node->getTraversalStamp() != id) {
        node->setVisibleInTraversal(false);
        node->setTraversalStamp(id);
    }
    // A node already found visible is neither tested nor given its render hooks again. One that
    // was culled keeps a false flag, so it is tested afresh when reached again, for instance
    // through another viewport with a different culling matrix.
    if (!node->isVisibleInTraversal() && !isBoxCulled(node, cullingMatrix, node->getGlobalMatrix())) {
        // Set before the hooks run, so that a nested walk started from a hook and leading back to
        // this node does not run them a second time.
        node->setVisibleInTraversal(true);
        (void)node->onVisibleRender(this, context);
        onVisibleNode(node, context);
    }
    // Runs for culled nodes too: culling a node does not cut off its subtree, and its children
    // still need a context.
    return node->onVisibleTransform(context, this);
}

bool PVisibleTraversal::skipsChildren(const PNode* node) const
{
    return honourStopTraversal && node->getStopTraversal();
}

void PVisibleTraversal::visitSubtreeIterative(PNode* node, PTraversalContext* context)
{
    // Recursion only where a node has both children and later siblings, so long sibling chains
    // and single-child chains cost no stack.
    while (node != nullptr) {
        PTraversalContext* childContext = visitNode(node, context);
        PNode* child = skipsChildren(node) ? nullptr : node->getFirstChild();
        PNode* next = node->getNextSibling();
        if (child == nullptr) {
            node = next;
        } else if (next == nullptr) {
            // The last sibling leaves nothing behind that needs the current context, so the loop
            // can replace it and descend without a new frame.
            node = child;
            context = childContext;
        } else {
            // The recursion covers the child, its siblings and everything below them; the local
            // context is untouched and still right for the next sibling.
            visitSubtreeIterative(child, childContext);
            node = next;
        }
    }
}

void PVisibleTraversal::visitSiblingChain(PNode* node, PTraversalContext* context)
{
    // The order of a recursion along the sibling chain (the node, its later siblings, then the
    // subtrees from the last sibling back to the node's), kept without one stack frame per
    // sibling: the chain's nodes and child contexts go to the scratch heap. Only when that is
    // exhausted does the chain recurse.
    uint32_t count = 0;
    for (const PNode* n = node; n != nullptr; n = n->getNextSibling()) {
        ++count;
    }
    // Callers pass first children unchecked, so an empty chain is the normal end of the recursion.
    if (count == 0) {
        return;
    }
    auto* visited =
        static_cast<VisitedSibling*>(scratchHeap.allocate(size_t{count} * sizeof(VisitedSibling)));
    if (visited == nullptr) {
        // Gives the same order as the array version: for siblings A and B with children a and b,
        // both visit A, B, b, a.
        PTraversalContext* childContext = visitNode(node, context);
        visitSiblingChain(node->getNextSibling(), context);
        if (!skipsChildren(node)) {
            visitSiblingChain(node->getFirstChild(), childContext);
        }
        return;
    }
    uint32_t i = 0;
    // Every sibling is visited before any subtree, so each child context has to be stored until
    // its descent in the loop below.
    for (PNode* n = node; n != nullptr; n = n->getNextSibling()) {
        visited[i++] = VisitedSibling{n, visitNode(n, context)};
    }
    while (i > 0) {
        --i;
        if (!skipsChildren(visited[i].node)) {
            visitSiblingChain(visited[i].node->getFirstChild(), visited[i].childContext);
        }
    }
}

void PVisibleTraversal::visitSubtree(PNode* node, PTraversalContext* context)
{
    PTraversalContext* childContext = visitNode(node, context);
    visitSubtreeIterative(node->getFirstChild(), childContext);
}

void PVisibleTraversal::visitSubtreeRecursive(PNode* node, PTraversalContext* context)
{
    visitSiblingChain(node, context);
}

void PVisibleTraversal::queueRenderInstances(PRenderInstance*) {}

void PVisibleTraversal::takeCameraMatrices()
{
    projection = camera->getProjection();
    cullingMatrix = camera->getViewProjection();
}

PTraversalContext* PVisibleTraversal::beginWalk(PNode* node, uint8_t walkMode,
                                                PTraversalContextCallback callback)
{
    // Stored before the walk because nested walks choose their order from it in walkInMode.
    iterativeMode = walkMode;
    contextCallback = callback;
    takeCameraMatrices();
    PTraversalContext* context = callback != nullptr ? callback() : nullptr;
    return node->computeGlobalMatrixForTraversal(id, context, 0);
}

void PVisibleTraversal::walkInMode(PNode* node, PTraversalContext* context)
{
    if (iterativeMode == 0) {
        visitSubtreeRecursive(node, context);
    } else {
        visitSubtree(node, context);
    }
}

void PVisibleTraversal::traverse(PNode* node, PTraversalContextCallback callback)
{
    PTraversalContext* context = beginWalk(node, 0, callback);
    visitSubtreeRecursive(node, context);
    flushDeferred(context);
}

void PVisibleTraversal::traverseIterative(PNode* node, PTraversalContextCallback callback)
{
    PTraversalContext* context = beginWalk(node, 1, callback);
    visitSubtree(node, context);
    flushDeferred(context);
}

void PVisibleTraversal::renderWithViewport(PNode* node, PTraversalContext* context, const float rectangle[4])
{
    // The caller's view is kept in locals, so nested calls each restore the view they were entered
    // with.
    float savedRectangle[4];
    std::memcpy(savedRectangle, viewRectangle, sizeof(viewRectangle));
    const Matrix4 savedCulling = cullingMatrix;
    const Matrix4 savedProjection = projection;

    std::memcpy(viewRectangle, rectangle, sizeof(viewRectangle));
    // The narrowed projection must be written first, since the culling matrix is built from it.
    camera->getSubRectProjection(projection, rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    cullingMatrix = projection * camera->getView();
    walkInMode(node, node->computeGlobalMatrixForTraversal(id, context, 0));

    std::memcpy(viewRectangle, savedRectangle, sizeof(viewRectangle));
    cullingMatrix = savedCulling;
    projection = savedProjection;
}

void PVisibleTraversal::renderFromNode(PNode* node, PTraversalContext* context)
{
    walkInMode(node, node->computeGlobalMatrixForTraversal(id, context, 0));
}

void PVisibleTraversal::addDeferredRecord(PDeferredRecord* record)
{
    // Clears any link from an earlier list; the flush relies on a null next to find the end.
    record->next = nullptr;
    if (lastDeferred == nullptr) {
        firstDeferred = record;
    } else {
        lastDeferred->next = record;
    }
    lastDeferred = record;
}

void PVisibleTraversal::flushDeferred(PTraversalContext*)
{
    // Compile jobs write the tables read below.
    (void)PCompileNode::finishAllJobs();
    PDeferredRecord* record = firstDeferred;
    // The list is detached before any hook runs, so a record added during the flush starts a new
    // list instead of joining the one being walked.
    firstDeferred = nullptr;
    lastDeferred = nullptr;
    while (record != nullptr) {
        // Read now because the record may be freed before the loop moves on.
        PDeferredRecord* next = record->next;
        PDeferredEntry* entries = record->entries;
        if (entries != nullptr) {
            // Entries are handled in ascending order, so a parent's context is ready when a later
            // entry asks for it: with entry 1 referring to 0 and entry 2 to 1, entry 2 receives
            // what entry 1's hook answered.
            for (uint32_t i = 1; entries[i].node != nullptr; ++i) {
                PDeferredEntry& entry = entries[i];
                RUVIV_ASSERT(entry.parentIndex < i,
                             "PVisibleTraversal::flushDeferred : entry %u refers to entry %u", i,
                             entry.parentIndex);
                // If execution goes on past the assertion, an entry that refers to itself or a
                // later one falls back to the start context: entry 3 with parent 5 uses entry 0.
                const uint32_t parent = entry.parentIndex < i ? entry.parentIndex : 0;
                // Done even for nodes the walk already found visible, so the forced hook meets
                // each node as on a first visit: stamped, with the flag clear.
                entry.node->setVisibleInTraversal(false);
                entry.node->setTraversalStamp(id);
                entry.context = entry.node->onForcedVisibleTransform(entries[parent].context, this);
            }
        }
        if (record->heapAllocated) {
            PMemory::freeAligned(record);
        } else {
            record->entries = nullptr;
        }
        record = next;
    }
}

} // namespace Ruviv
