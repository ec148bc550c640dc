#pragma once

#include <cstdint>

namespace Ruviv {

class PNode;
class PTraversalContext;

// What a pre-visit asks of the walk (a post-visit answers Stop or Continue).
enum class PTraversalResult : uint32_t {
    // End the whole traversal at once.
    Stop = 0,
    Continue = 1,
    // Go on, but leave this node's children out.
    SkipChildren = 2,
    // Finish this node (its children, then its post-visit), then end the traversal.
    StopAfterNode = 3,
};

// Asked at the start of a walk for the context handed to the start node; may answer null.
using PTraversalContextCallback = PTraversalContext* (*)();

// The general scene-graph visitor: a depth-first walk that calls preVisit and postVisit for each
// node and hands every node's children the context the node derives for them (PNode::childContext).
// Subclasses override the two visits. Every traversal takes a fresh id from one global counter when
// it is constructed; a node whose traversal stamp equals the id was already brought up to date by
// this traversal. Traversal objects are built on the stack for one walk; one thread uses one.
class PTraversal
{
public:
    explicit PTraversal(uint32_t flags);
    virtual ~PTraversal() = default;
    PTraversal(const PTraversal&) = delete;
    PTraversal& operator=(const PTraversal&) = delete;

    // A fresh traversal id from the global counter (any thread). Never PNode::kNoTraversalStamp, the
    // stamp of a node no traversal has touched.
    static uint32_t takeTraversalId();

    // Called before a node's children are walked; the base answers Continue.
    virtual PTraversalResult preVisit(PNode* node, PTraversalContext* context);
    // Called after a node's children; Stop ends the traversal. The base answers Continue.
    virtual PTraversalResult postVisit(PNode* node, PTraversalContext* context);

    // Walks node and, below the start node, its later siblings with their subtrees, in pre-order:
    // preVisit, the node's onTraversalVisit hook, the children (unless SkipChildren) with the node's
    // child context and depth + 1, then postVisit. At depth 0 the start node's siblings are left out.
    // False when a visit ended the traversal.
    bool traverse(PNode* node, PTraversalContext* context);
    // Walks the subtree of node (not its siblings): the context comes from the callback (null
    // without one) and passes through the start node's computeGlobalMatrixForTraversal, which brings
    // the global matrices of its ancestors and of the node up to date; then traverse at depth 0.
    bool traverseFrom(PNode* node, PTraversalContextCallback callback);
    // Breadth-first by sibling level: pre-visits node and all its later siblings first, then walks
    // the children of each in the same way, each followed by its post-visit. False when a visit
    // ended the traversal, or when a list of siblings is too long for the memory available.
    bool traverseSiblingsFirst(PNode* node, PTraversalContext* context);

    uint32_t getId() const { return id; }
    uint32_t getDepth() const { return depth; }
    uint32_t getFlags() const { return flags; }

private:
    struct SiblingEntry
    {
        PNode* node;
        PTraversalContext* childContext;
        PTraversalResult result;
    };

    bool walkSiblingChildren(SiblingEntry* entries, uint32_t count, PTraversalContext* context);

    uint32_t id;
    uint32_t depth = 0;
    uint32_t flags;
};

} // namespace Ruviv
