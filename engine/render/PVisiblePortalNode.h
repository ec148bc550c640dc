#pragma once

#include "scene/PNode.h"

#include <cstdint>

namespace Ruviv {

// A door into another part of the scene graph: when a render walk reaches the portal it projects the
// portal's bounding box to the screen, narrows the walk's view rectangle to it and has the walk draw
// the target subtree through the narrowed view. Portals come in pairs: each may name the portal on the
// other side, whose first child's subtree is drawn with it and which is not walked back through in
// the same traversal. This class does so whenever it is enabled; PPortalNode first culls its own box.
// Main thread, like every node (isVisibleForTraversal also runs on compile workers).
class PVisiblePortalNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    PVisiblePortalNode(PDatabase* database, const char* name);
    ~PVisiblePortalNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Null while unresolved or unset.
    PNode* getTarget() const { return target; }
    PVisiblePortalNode* getOther() const { return other; }
    [[nodiscard]] PResult setTarget(PNode* node, PLinkHandler& handler);
    [[nodiscard]] PResult setOther(PVisiblePortalNode* portal, PLinkHandler& handler);
    // Id of the last traversal that used the portal.
    uint32_t getLastPassStamp() const { return lastPassStamp; }
    // Minimum x, minimum y, maximum x, maximum y in normalised device coordinates, as
    // isVisibleForTraversal last set it.
    const float* getClipRectangle() const { return clipRectangle; }

    // The per-component minimum and maximum of the box's eight corners taken through
    // projection x viewTimesGlobal and divided by w, clamped to -1..1.
    void computeScreenBounds(const Vectormath::Aos::Matrix4& projection,
                             const Vectormath::Aos::Matrix4& viewTimesGlobal,
                             Vectormath::Aos::Vector4& minimum, Vectormath::Aos::Vector4& maximum) const;
    // Draws the target through the portal: with the current view when clipping is off or the box
    // reaches the far plane or behind the camera, else with the view narrowed to the box.
    void renderTarget(PVisibleTraversal* traversal, PTraversalContext* context);

    // "target" and "other" when given (their link requests' failures are answered), then the node's
    // part.
    [[nodiscard]] PResult load(PParser& parser) override;
    // "target" and "other" when set, then the node's part.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The node's copy, then the other and target links through the handler.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // The object's links, then the target and the other link.
    void releaseLinks() override;

    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    // Sets the clip rectangle (the view narrowed to the box when clipping is on); true.
    bool isVisibleForTraversal(PVisibleTraversal* traversal) override;
    // The compiled form of onVisibleTransform: the target is drawn through the clip rectangle.
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;
    // True: compile jobs set a portal's clip rectangle and the flush draws its target.
    bool isVisibleRenderNode() const override { return true; }

protected:
    // Narrows rectangle to the screen bounds.
    static void narrow(float rectangle[4], const Vectormath::Aos::Vector4& minimum,
                       const Vectormath::Aos::Vector4& maximum);
    // The screen bounds of the box as the traversal's camera sees it.
    void screenBoundsFor(const PVisibleTraversal* traversal, Vectormath::Aos::Vector4& minimum,
                         Vectormath::Aos::Vector4& maximum) const;
    // Draws the other portal's first child subtree, when there is one.
    void renderOtherSide(PVisibleTraversal* traversal, PTraversalContext* context);
    // Sets the last pass stamp; true when the target is to be drawn (the other portal did not pass
    // in this traversal).
    bool takePass();

private:
    PNode* target = nullptr;
    PVisiblePortalNode* other = nullptr;
    uint32_t lastPassStamp = PNode::kNoTraversalStamp;
    float clipRectangle[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
};

// A portal that first culls its own bounding box against the camera and does nothing when it is out
// of view.
class PPortalNode : public PVisiblePortalNode
{
public:
    static PClassDescriptor classDescriptor;

    using PVisiblePortalNode::PVisiblePortalNode;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    bool isVisibleForTraversal(PVisibleTraversal* traversal) override;
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;

private:
    // Tests the box once per traversal; true when it is in view.
    bool testVisible(const PVisibleTraversal* traversal);
};

} // namespace Ruviv
