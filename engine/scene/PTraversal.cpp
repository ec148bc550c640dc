#include "scene/PTraversal.h"

#include "base/PArray.h"
#include "base/PPrint.h"
#include "scene/PNode.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

namespace {

std::atomic<uint32_t> traversalCounter{0};

// Sibling lists up to this length keep their entries in the walk's own stack frame.
constexpr uint32_t kInlineSiblingEntries = 16;

// The nodes a walk reaches next were mostly made soon after the one it stands on: a class freelist
// hands out the elements of a block in address order, a file load makes its nodes in the order a
// walk visits them, and a tree built level by level keeps each level's nodes in walk order. So
// the memory a few nodes past the current one is, most of the time, the memory of nodes the walk
// reaches soon. Asking for it while the current node is worked on keeps a walk over a scene
// larger than the caches from waiting on the first read of each node. A prefetch never faults,
// so an address that lies past the node's block costs a wasted line and nothing else.
constexpr uintptr_t kPrefetchAhead = 3648; // about twelve plain nodes with their pool headers
constexpr uintptr_t kPrefetchSpan = 320;   // one plain node with its header
constexpr uintptr_t kCacheLine = 64;

inline void prefetchAhead(const PNode* node)
{
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(node) + kPrefetchAhead;
    for (uintptr_t offset = 0; offset < kPrefetchSpan; offset += kCacheLine) {
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + offset), 1);
    }
}

} // namespace

PTraversal::PTraversal(uint32_t flags) : id(takeTraversalId()), flags(flags) {}

uint32_t PTraversal::takeTraversalId()
{
    // The counter wraps after 2^32 traversals; the value that marks untouched nodes is passed over
    // so a fresh traversal never takes such a node for one it already brought up to date.
    for (;;) {
        uint32_t value = traversalCounter.fetch_add(1, std::memory_order_relaxed);
        if (value != PNode::kNoTraversalStamp) {
            return value;
        }
    }
}

PTraversalResult PTraversal::preVisit(PNode*, PTraversalContext*)
{
    return PTraversalResult::Continue;
}

PTraversalResult PTraversal::postVisit(PNode*, PTraversalContext*)
{
    return PTraversalResult::Continue;
}

bool PTraversal::traverse(PNode* node, PTraversalContext* context)
{
    while (node != nullptr) {
        prefetchAhead(node);
        PTraversalResult result = preVisit(node, context);
        if (result == PTraversalResult::Stop) {
            return false;
        }
        (void)node->onTraversalVisit(this, context);
        if (result != PTraversalResult::SkipChildren && node->hasChildren()) {
            ++depth;
            bool completed = traverse(node->getFirstChild(), node->childContext(context, 0));
            --depth;
            if (!completed) {
                return false;
            }
        }
        // A post-visit may delete the node's children (PTraversalDelete) but never the node, so its
        // sibling link is still valid here.
        if (postVisit(node, context) == PTraversalResult::Stop || result == PTraversalResult::StopAfterNode) {
            return false;
        }
        node = depth > 0 ? node->getNextSibling() : nullptr;
    }
    return true;
}

bool PTraversal::traverseFrom(PNode* node, PTraversalContextCallback callback)
{
    if (node == nullptr) {
        return true;
    }
    PTraversalContext* context = callback != nullptr ? callback() : nullptr;
    context = node->computeGlobalMatrixForTraversal(id, context, 0);
    depth = 0;
    return traverse(node, context);
}

bool PTraversal::traverseSiblingsFirst(PNode* node, PTraversalContext* context)
{
    uint32_t count = 0;
    for (const PNode* sibling = node; sibling != nullptr; sibling = sibling->getNextSibling()) {
        ++count;
    }
    SiblingEntry inlineEntries[kInlineSiblingEntries];
    PArray<SiblingEntry> heapEntries;
    SiblingEntry* entries = inlineEntries;
    if (count > kInlineSiblingEntries) {
        if (heapEntries.setCount(count) != PE_RESULT_NO_ERROR) {
            Ruviv::printf("PTraversal::traverseSiblingsFirst : no memory for %u siblings\n", count);
            return false;
        }
        entries = heapEntries.getData();
    }
    // A visit that adds siblings does not make the walk overrun its entries: the added ones are
    // left out.
    uint32_t stored = 0;
    for (PNode* sibling = node; sibling != nullptr && stored < count; sibling = sibling->getNextSibling()) {
        PTraversalResult result = preVisit(sibling, context);
        if (result == PTraversalResult::Stop) {
            return false;
        }
        (void)sibling->onTraversalVisit(this, context);
        PTraversalContext* childContext = nullptr;
        if (result != PTraversalResult::SkipChildren && sibling->hasChildren()) {
            childContext = sibling->childContext(context, 0);
        }
        entries[stored++] = SiblingEntry{sibling, childContext, result};
    }
    ++depth;
    bool completed = walkSiblingChildren(entries, stored, context);
    --depth;
    return completed;
}

bool PTraversal::walkSiblingChildren(SiblingEntry* entries, uint32_t count, PTraversalContext* context)
{
    for (uint32_t i = 0; i < count; ++i) {
        const SiblingEntry& entry = entries[i];
        if (entry.result != PTraversalResult::SkipChildren && entry.node->hasChildren() &&
            !traverseSiblingsFirst(entry.node->getFirstChild(), entry.childContext)) {
            return false;
        }
        if (postVisit(entry.node, context) == PTraversalResult::Stop ||
            entry.result == PTraversalResult::StopAfterNode) {
            return false;
        }
    }
    return true;
}

} // namespace Ruviv
