#pragma once

#include "base/PScratchHeap.h"
#include "math/Vectormath.h"
#include "render/PRenderQueue.h"
#include "scene/PTraversal.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PNode;
class PRenderInstance;
class PTraversalContext;

// One entry of a deferred record's table. Entry 0 carries the start context; every later entry a
// node and the index of the entry whose context the node receives. Flushing stores each node's
// answer in its own entry, for the entries that refer to it.
struct PDeferredEntry
{
    PNode* node = nullptr;
    uint32_t parentIndex = 0;
    PTraversalContext* context = nullptr;
};

// Nodes found visible away from the walk (by compile jobs), to be given their forced visible hook
// when the walk ends. The table ends with an entry whose node is null (entry 0 excepted).
struct PDeferredRecord
{
    PDeferredRecord* next = nullptr;
    PDeferredEntry* entries = nullptr;
    // The record itself came from PMemory::allocate and is freed when flushed; otherwise it is
    // embedded in its owner and only loses its table.
    bool heapAllocated = false;
};

// The walk of a scene for one camera that decides what is drawn: it stamps every node it reaches
// with its id, culls nodes against the camera's view volume, lets render nodes hand it their
// render instances and orders those in two sort trees: the sorted tree (instances whose shader
// group asks for sorting, far to near) and the opaque tree (by sort priority and streams, then
// near to far). The camera's view matrices must be current when a walk starts. Built on the stack
// for one scene render; main thread only.
class PVisibleTraversal
{
public:
    // The whole view in normalised device coordinates.
    static constexpr float kFullView[4] = {-1.0f, -1.0f, 1.0f, 1.0f};

    PVisibleTraversal(PCameraNode* camera, uint32_t flags);
    virtual ~PVisibleTraversal() = default;
    PVisibleTraversal(const PVisibleTraversal&) = delete;
    PVisibleTraversal& operator=(const PVisibleTraversal&) = delete;

    // Visits node, then its descendants in pre-order (the start node's siblings are not visited and
    // its own stopTraversal flag is not consulted).
    virtual void visitSubtree(PNode* node, PTraversalContext* context);
    // Visits node and each of its later siblings, then the subtrees of those siblings from the last
    // to the first, then the node's own subtree, each subtree in the same order.
    virtual void visitSubtreeRecursive(PNode* node, PTraversalContext* context);
    // Called for every node that passes the visibility test.
    virtual void onVisibleNode(PNode* node, PTraversalContext* context) = 0;
    // A walk from node by visitSubtreeRecursive (iterative mode 0): the context comes from the
    // callback (null without one) and passes through the start node's
    // computeGlobalMatrixForTraversal; the deferred records are flushed at the end.
    virtual void traverse(PNode* node, PTraversalContextCallback callback);
    // The same by visitSubtree (iterative mode 1).
    virtual void traverseIterative(PNode* node, PTraversalContextCallback callback);
    // A render node hands its list of render instances here; the base queues nothing.
    virtual void queueRenderInstances(PRenderInstance* first);

    // Continues the walk at node (a portal's far side) seen through a part of the view: the view
    // rectangle, projection and culling matrix are narrowed to the rectangle for the walk and
    // restored afterwards. The walk runs in the traversal's current mode (recursive or iterative).
    void renderWithViewport(PNode* node, PTraversalContext* context, const float rectangle[4]);
    // Continues the walk at node with the current view.
    void renderFromNode(PNode* node, PTraversalContext* context);
    // Gives the nodes of every deferred record their forced visible hook, in table order, and empties
    // the list of records.
    void flushDeferred(PTraversalContext* context);
    // Appends a record to the deferred records (it must stay valid until the flush).
    void addDeferredRecord(PDeferredRecord* record);

    // True when the node's local bounding box, taken to clip space by matrix x world, lies wholly
    // outside one plane of the view volume (all eight corners share an outcode bit). A box of zero
    // size is a point and is tested like one.
    static bool isBoxCulled(const PNode* node, const Vectormath::Aos::Matrix4& matrix,
                            const Vectormath::Aos::Matrix4& world);
    // Bit 0 x > w, bit 1 y > w, bit 2 z > w, bit 3 x < -w, bit 4 y < -w, bit 5 z < -w.
    static uint32_t clipOutcode(const Vectormath::Aos::Vector4& point);

    // Turns a sort tree into a render list in key order and adds its instances to the statistics
    // (when given); see PRenderSortTree::flatten.
    static PRenderQueueEntry* flattenSortTree(PRenderSortTree& tree, PRenderQueueStatistics* statistics);

    uint32_t getId() const { return id; }
    PCameraNode* getCamera() const { return camera; }
    uint32_t getFlags() const { return flags; }
    const Vectormath::Aos::Matrix4& getCullingMatrix() const { return cullingMatrix; }
    const Vectormath::Aos::Matrix4& getProjection() const { return projection; }
    // x0, y0, x1, y1 of the part of the view being walked.
    const float* getViewRectangle() const { return viewRectangle; }
    // 0 while a walk started by traverse runs, 1 by traverseIterative.
    uint8_t getIterativeMode() const { return iterativeMode; }
    PTraversalContextCallback getContextCallback() const { return contextCallback; }
    // While on (the default) the walks do not descend below nodes whose stopTraversal flag is set.
    bool isHonouringStopTraversal() const { return honourStopTraversal; }
    void setHonourStopTraversal(bool on) { honourStopTraversal = on; }
    PRenderSortTree& getSortedQueue() { return sortedQueue; }
    PRenderSortTree& getOpaqueQueue() { return opaqueQueue; }
    // Per-traversal temporary memory, dropped with the traversal.
    PScratchHeap& getScratchHeap() { return scratchHeap; }

protected:
    // Brings the node's stamp to this traversal (clearing its visible flag the first time), tests
    // it against the view once per traversal, and answers the node's onVisibleTransform: the
    // context for its children.
    PTraversalContext* visitNode(PNode* node, PTraversalContext* context);
    // True when the walk leaves the node's children out.
    bool skipsChildren(const PNode* node) const;
    void visitSubtreeIterative(PNode* node, PTraversalContext* context);
    void visitSiblingChain(PNode* node, PTraversalContext* context);
    // Copies the camera's projection and view-projection.
    void takeCameraMatrices();
    // Sets the iterative mode, remembers the callback and answers the start context.
    PTraversalContext* beginWalk(PNode* node, uint8_t walkMode, PTraversalContextCallback callback);
    // The walk of the current mode from node.
    void walkInMode(PNode* node, PTraversalContext* context);

    float viewRectangle[4] = {kFullView[0], kFullView[1], kFullView[2], kFullView[3]};

private:
    struct VisitedSibling
    {
        PNode* node;
        PTraversalContext* childContext;
    };

    uint32_t id;
    PCameraNode* camera;
    uint32_t flags;
    Vectormath::Aos::Matrix4 cullingMatrix = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Matrix4 projection = Vectormath::Aos::Matrix4::identity();
    PTraversalContextCallback contextCallback = nullptr;
    uint8_t iterativeMode = 0;
    bool honourStopTraversal = true;
    PRenderSortTree sortedQueue;
    PRenderSortTree opaqueQueue;
    PDeferredRecord* firstDeferred = nullptr;
    PDeferredRecord* lastDeferred = nullptr;
    PScratchHeap scratchHeap{4096, 16};
};

} // namespace Ruviv
