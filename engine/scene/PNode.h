#pragma once

#include "base/PError.h"
#include "core/PClassDescriptor.h"
#include "core/PObject.h"
#include "math/Vectormath.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;
class PTraversal;
class PTraversalContext;
class PVisibleTraversal;

// The base of every object of a scene graph: a database object with a transform relative to its
// parent (the local matrix), a world transform derived from its ancestors (the global matrix), a
// local bounding box, a few flags and an ordered list of child nodes. The parent is the node's owner
// and owns its children: deleting a node deletes its subtree. Traversals (PTraversal and the render
// traversals) walk the tree through the virtual hooks at the end of the class.
//
// Matrices are column-major affine transforms (columns 0-2 the axes, column 3 the translation);
// global = parent's global x local, formed as an affine product. Not locked: the thread that
// changes a scene holds its database's lock.
class PNode : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // Sub-elements of a node's file element: "TRANSFORM" (the local matrix) and "BOUNDINGBOX".
    static PClassDescriptor transformClass;
    static PClassDescriptor boundingBoxClass;

    // Traversal stamp of a node no traversal has brought up to date yet.
    static constexpr uint32_t kNoTraversalStamp = 0xFFFFFFFFu;

    PNode(PDatabase* database, const char* name);
    // Detaches the node from its parent, releases the links of its whole subtree (the node first,
    // in pre-order) before deleting the descendants bottom-up (PTraversalDelete), frees the
    // nickname. A node that goes with its database was cut out of the tree before (see
    // onDatabaseTeardown) and so goes alone.
    ~PNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Tree. Results: PE_RESULT_NULL_POINTER_ARGUMENT null node, PE_RESULT_INVALID_ARGUMENT a node of another
    // database, a wrong "after" node, or a child that is this node or one of its ancestors (the tree would
    // become a cycle), PE_RESULT_INSUFFICIENT_DATA a node missing from its parent's list.

    // The owner when it is a node, else null.
    PNode* getParent() const;
    PNode* getFirstChild() const { return firstChild; }
    PNode* getNextSibling() const { return nextSibling; }
    // Null without children.
    PNode* getLastChild() const;
    bool hasChildren() const { return firstChild != nullptr; }
    // The topmost ancestor (the node itself without parent).
    PNode* getTopmostAncestor();
    // True when `node` is this node or lies below it.
    bool isInSubtreeOf(const PNode* node) const;

    // Detaches the child from its old parent, puts it at the head of this node's children and
    // calls its setParent(this). No descendant notification (loading uses it).
    [[nodiscard]] PResult linkChild(PNode* child);
    // linkChild, then onDescendantAdded(this, child) on this node and on each ancestor up to the top.
    [[nodiscard]] PResult addChild(PNode* child);
    // Detaches the child and links it right after `after`, one of this node's children, then
    // setParent(this) and the descendant notification. A child equal to `after` is refused with
    // PE_RESULT_INVALID_ARGUMENT.
    [[nodiscard]] PResult insertChildAfter(PNode* after, PNode* child);
    // Makes the child this node's last child (addChild when there are no children); 0 without any
    // change when it already is.
    [[nodiscard]] PResult appendChild(PNode* child);
    // Unlinks the child, calls its setParent(null), then onDescendantRemoved(this, child) on this
    // node and each ancestor. False when it is not a child of this node.
    bool removeChild(PNode* child);
    // removeChild on the parent; false without a parent.
    bool detach();
    // Moves the node to the head (front) or the end (back) of its parent's children, without
    // notification. PE_RESULT_NO_ERROR without a parent or when it stands there already;
    // PE_RESULT_INSUFFICIENT_DATA when the parent's list does not hold it.
    [[nodiscard]] PResult moveToFront();
    [[nodiscard]] PResult moveToBack();
    // The node after `node` in depth-first pre-order within the subtree of `root` (node's first
    // child, else the next sibling of node or of its nearest ancestor below root); null at the end.
    // Never leaves the subtree, so root's siblings are never reached.
    static PNode* nextInSubtree(const PNode* node, const PNode* root);
    // releaseLinks of every node of the subtree, this node first, in pre-order.
    void releaseSubtreeLinks();

    // Attributes.

    // Null when none is set.
    const char* getNickname() const { return nickname; }
    // Stores a copy (null clears it); PE_RESULT_OUT_OF_MEMORY when the copy cannot be made (the old one is
    // kept).
    [[nodiscard]] PResult setNickname(const char* text);
    bool isEnabled() const { return enabled; }
    void setEnabled(bool flag) { enabled = flag; }
    // Kept, saved and copied; the engine core gives it no meaning.
    uint32_t getNodeMask() const { return nodeMask; }
    void setNodeMask(uint32_t mask) { nodeMask = mask; }
    // Render traversals do not descend below a node that has it set (when clipping is on).
    bool getStopTraversal() const { return stopTraversal; }
    void setStopTraversal(bool flag) { stopTraversal = flag; }
    // Id of the last traversal that brought the global matrix up to date (written by the render
    // traversals), and the flag they set once the node passed their visibility test.
    uint32_t getTraversalStamp() const { return traversalStamp; }
    void setTraversalStamp(uint32_t stamp) { traversalStamp = stamp; }
    bool isVisibleInTraversal() const { return visibleInTraversal; }
    void setVisibleInTraversal(bool flag) { visibleInTraversal = flag; }

    // Transforms.

    const Vectormath::Aos::Matrix4& getLocalMatrix() const { return localMatrix; }
    void setLocalMatrix(const Vectormath::Aos::Matrix4& matrix) { localMatrix = matrix; }
    // As last computed; call updateGlobalMatrix (or run a transform traversal) after changes above.
    const Vectormath::Aos::Matrix4& getGlobalMatrix() const { return globalMatrix; }
    // global = parent's global x local, the parent's global taken as it stands; local without a
    // parent. The one step every transform walk makes per node.
    void computeGlobalMatrixFromParent();
    // Brings the ancestors' global matrices up to date first (from the top down), then this one.
    void updateGlobalMatrix();
    // Updates the parent's global matrix, then sets local = inverse(parent's global) x matrix
    // (local = matrix without a parent) and the global matrix to match.
    void setGlobalMatrix(const Vectormath::Aos::Matrix4& matrix);
    // Places the node at eye looking at target: the global transform becomes the frame with the
    // columns right, up', -forward and the translation eye, where forward = normalize(target - eye),
    // right = normalize(cross(forward, up)) and up' = normalize(cross(right, forward)). Eye and
    // target must differ and up must not be parallel to the view direction.
    void lookAt(const Vectormath::Aos::Point3& eye, const Vectormath::Aos::Point3& target,
                const Vectormath::Aos::Vector3& up);
    // The global matrix lookAt gives a node: the frame with the columns right, up', -forward and the
    // translation eye. Nodes placed alike take it once and setGlobalMatrix each.
    static Vectormath::Aos::Matrix4 lookAtFrame(const Vectormath::Aos::Point3& eye,
                                                const Vectormath::Aos::Point3& target,
                                                const Vectormath::Aos::Vector3& up);
    // When the parent's stamp differs from `stamp`, first applies itself to the parent (recursively
    // up the tree), taking the parent's answer as the context; then computeGlobalMatrixFromParent;
    // answers childContext(context, flag). Writes no stamp.
    PTraversalContext* computeGlobalMatrixForTraversal(uint32_t stamp, PTraversalContext* context,
                                                       uint32_t flag);

    // Local-space axis-aligned box.
    const Vectormath::Aos::Point3& getBoundsMinimum() const { return boundsMinimum; }
    const Vectormath::Aos::Point3& getBoundsMaximum() const { return boundsMaximum; }
    void setBounds(const Vectormath::Aos::Point3& minimum, const Vectormath::Aos::Point3& maximum)
    {
        boundsMinimum = minimum;
        boundsMaximum = maximum;
    }

    // Files. load reads the element the parser stands on: the attributes "stopTraversal",
    // "nodeMask", "nickname" and "isEnabled" (a node without "isEnabled" is enabled), the object's
    // part, the "TRANSFORM" and "BOUNDINGBOX" elements, then the child nodes, each put at the head
    // of the children, so they stand in the reverse of their file order. It stops on its own end or
    // on the first child element that is not a node, which it leaves to the caller (render nodes
    // read their instances there). Results: PE_RESULT_CORRUPT_DATA a missing or misplaced "TRANSFORM" or
    // "BOUNDINGBOX", or an element that ends early; PE_RESULT_OUT_OF_MEMORY no memory for the nickname; the
    // parser's failure; a child's load result. Objects of other classes below a node are reported and left
    // unlinked.
    [[nodiscard]] PResult load(PParser& parser) override;
    // Writes "stopTraversal" always, "nodeMask" unless 0, "nickname" when set, "isEnabled" only as 0
    // for a disabled node, then the object's part, "TRANSFORM", "BOUNDINGBOX" and every child from
    // the first. The first failure.
    [[nodiscard]] PResult save(PParser& parser) override;
    // After a node is loaded at the top level of a file: the global matrices of its whole subtree,
    // parent's global times local from the top down. Where the load formed them all and the node is
    // still without parent they stand as formed, with no second walk.
    [[nodiscard]] PResult afterLoad() override;
    // Lets go of the children its database holds, and, as the last of its parent's children the
    // database holds, of its parent's: each is then without parent and sibling, and the database
    // deletes it. A child the database does not hold stays and goes with its parent. No descendant
    // notification runs.
    void onDatabaseTeardown() override;
    // A node's hook reaches only its parent and children.
    const PClassDescriptor* getTeardownPlainClass() const override { return &classDescriptor; }

    // Cloning: the object's copy, then copyNode.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // Copies the local matrix, bounds, traversal stamp, flags, nickname and node mask to the clone,
    // then clones each child in order through the handler into the clone's database and links it
    // under the clone behind the clone's last child (so the children keep their order, apart from
    // classes that move themselves when their parent is set). A failing child clone stops the copy
    // with its result.
    [[nodiscard]] PResult copyNode(PNode* clone, PLinkHandler& handler);
    // A deep copy of the subtree in `target` (this node's database when null) through a scene
    // cloner: links among the cloned objects that point at nodes of the source database end up
    // pointing at those nodes' clones (nodes linked from the subtree but outside it are cloned
    // too). `clone` is null unless the result is PE_RESULT_NO_ERROR; on failure the copy of the subtree is
    // gone (a linked node outside it that was cloned already stays in the target database).
    [[nodiscard]] PResult clone(PDatabase* target, PObject*& clone) override;

    // Hooks. The tree operations call setParent and the descendant notifications; the traversals
    // call the others (the render traversals the ones with a PVisibleTraversal).

    // Stores the owner. PE_RESULT_INVALID_ARGUMENT when the parent would make a cycle or lies in another
    // database.
    [[nodiscard]] virtual PResult setParent(PNode* parent);
    // Render walk: the context for the children; render nodes render their instances here. The
    // base answers the context.
    virtual PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal);
    // Culling test of compile jobs; the base answers false.
    virtual bool isVisibleForTraversal(PVisibleTraversal* traversal);
    // The render walk's hook for nodes a compile job found visible; the base answers the context.
    virtual PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                        PVisibleTraversal* traversal);
    // True for render nodes that draw (visible render nodes); the base answers false.
    virtual bool isVisibleRenderNode() const;
    // The context this node hands its children; the base answers the context itself.
    virtual PTraversalContext* childContext(PTraversalContext* context, uint32_t flag);
    // Called by PTraversal for every node it visits, after the pre-visit; the base answers the context.
    virtual PTraversalContext* onTraversalVisit(PTraversal* traversal, PTraversalContext* context);
    // Called by the render walk for a node that passed its visibility test; the base answers the
    // context.
    virtual PTraversalContext* onVisibleRender(PVisibleTraversal* traversal, PTraversalContext* context);
    // `child` was added below `parent` (this node or one of its descendants); the base does nothing.
    virtual void onDescendantAdded(PNode* parent, PNode* child);
    // `child` was removed from below `parent`; the base does nothing. Runs also while a node is being
    // deleted: `child` may then be partly destroyed, so an override compares it by address only. Not
    // called for the nodes of a database that is being destroyed.
    virtual void onDescendantRemoved(PNode* parent, PNode* child);

private:
    void unlinkFromList(PNode** link);
    // Unlinks the children filed in the database's class chain and clears their owner.
    void releaseListedChildren();
    PNode** findLink(const PNode* child);
    void notifyAdded(PNode* child);
    void notifyRemoved(PNode* child);
    [[nodiscard]] PResult checkNewChild(const PNode* child) const;
    // The local matrix and the bounds; the global matrix from `parent`, the node whose children are
    // being read (null for a node loaded on its own).
    [[nodiscard]] PResult loadTransformAndBounds(PParser& parser, const PNode* parent);
    [[nodiscard]] PResult loadChildren(PParser& parser);

    char* nickname = nullptr;
    PNode* firstChild = nullptr;
    PNode* nextSibling = nullptr;
    uint32_t nodeMask = 0;
    uint32_t traversalStamp = kNoTraversalStamp;
    bool visibleInTraversal = false;
    bool stopTraversal = false;
    bool enabled = true;
    // Set as a load reads the node's transform and forms its global matrix from the node whose
    // children are being read. A child's is cleared as it is linked; a node loaded on its own keeps it
    // only when every node below it did the same, until its afterLoad. Node classes read their local
    // matrix only through PNode::load, so nothing changes it between.
    bool globalMatrixFromLoad = false;
    Vectormath::Aos::Matrix4 localMatrix = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Matrix4 globalMatrix = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Point3 boundsMinimum{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Point3 boundsMaximum{0.0f, 0.0f, 0.0f};
};

} // namespace Ruviv
