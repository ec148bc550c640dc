#pragma once

#include "scene/PNode.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;

// A scene-graph node that carries render instances (geometry with its material) and hands them to
// a render traversal whenever the traversal reaches it, once per traversal, whatever its bounding
// box. The instances form a list through their next links, newest first; the node owns them
// (PObject owner) and each knows it as its owning node. Main thread, like every node.
class PVisibleRenderNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    PVisibleRenderNode(PDatabase* database, const char* name);
    // Deletes the render instances, then the node.
    ~PVisibleRenderNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    PRenderInstance* getFirstRenderInstance() const { return firstInstance; }
    // The last non-null context of a traversal that rendered the node.
    PTraversalContext* getLastContext() const { return lastContext; }
    // Stamp of the last traversal that rendered the node.
    uint32_t getLastRenderedStamp() const { return lastRenderedStamp; }
    // The affine inverse of the global matrix as of the last traversal that reached the node.
    const Vectormath::Aos::Matrix4& getInverseGlobalMatrix() const { return inverseGlobal; }
    void updateInverseGlobal();

    // Takes the instance off the list: PE_RESULT_NOT_FOUND when it is not on it. Clears its owner,
    // owning node and next link.
    [[nodiscard]] virtual PResult removeRenderInstance(PRenderInstance* instance);
    // Takes every instance off the list (they are not deleted); a failure to clear an owner stops
    // the walk and is answered, leaving the rest listed.
    [[nodiscard]] virtual PResult removeAllRenderInstances();
    // Releases the links of every instance and deletes it.
    virtual void deleteRenderInstances();
    // Hands every instance to node's list, in front of the instances it has: PE_RESULT_INVALID_ARGUMENT for
    // a node of another database (nothing changes). The instances keep this node as their owner.
    [[nodiscard]] virtual PResult moveRenderInstancesTo(PVisibleRenderNode* node);
    // Makes this node the instance's owner and owning node and puts it at the head of the list
    // listHead designates (normally this node's own, getRenderInstanceListHead).
    // PE_RESULT_INVALID_ARGUMENT for an instance owned by another object or already on a list (it would
    // be linked twice); PE_RESULT_NULL_POINTER_ARGUMENT for null.
    [[nodiscard]] virtual PResult addRenderInstance(PRenderInstance* instance, PRenderInstance** listHead);
    // addRenderInstance onto this node's own list.
    [[nodiscard]] PResult addRenderInstance(PRenderInstance* instance);
    // Replaces the list head (the instances are not touched).
    [[nodiscard]] virtual PResult setRenderInstanceList(PRenderInstance* first);
    PRenderInstance** getRenderInstanceListHead() { return &firstInstance; }

    // The node's load (attributes, transform, bounds, child nodes), then the render instances that
    // follow the children, each put at the head of the list (so they stand in the reverse of their
    // file order). Objects of other classes among them are reported and passed over.
    [[nodiscard]] PResult load(PParser& parser) override;
    // The node's save, then every render instance in list order.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The node's copy, then a clone of every instance, in list order, added to the clone (so the
    // clone's list is in reverse order). The first failure.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // The object's links, then every instance's.
    void releaseLinks() override;

    // Render traversal hooks. A disabled node renders nothing and keeps its inverse matrix.
    // Refreshes the inverse matrix and, once per traversal, hands the instances to the traversal's
    // renderInstances. Answers the context.
    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    // Refreshes the inverse matrix; true unless disabled.
    bool isVisibleForTraversal(PVisibleTraversal* traversal) override;
    // As onVisibleTransform, without refreshing the inverse matrix.
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;
    bool isVisibleRenderNode() const override { return true; }

private:
    [[nodiscard]] PResult loadRenderInstanceList(PParser& parser);
    PTraversalContext* render(PTraversalContext* context, PVisibleTraversal* traversal);

    PRenderInstance* firstInstance = nullptr;
    PTraversalContext* lastContext = nullptr;
    uint32_t lastRenderedStamp;
    Vectormath::Aos::Matrix4 inverseGlobal = Vectormath::Aos::Matrix4::identity();
};

} // namespace Ruviv
