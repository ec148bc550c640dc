/*
 * Draws another part of the scene graph through the screen area of a bounding box, by one of two
 * routes. In the direct one, onVisibleTransform projects the box and renders the target at once.
 * In the split one, isVisibleForTraversal works out clipRectangle and onForcedVisibleTransform
 * later draws through it, so the first must run before the second. Both routes use lastPassStamp,
 * which keeps a portal from drawing its target again in the same traversal or after its partner
 * has passed. PPortalNode puts a cull test of its own box in front of the direct hook and the
 * visibility hook.
 */
#include "render/PVisiblePortalNode.h"

#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/PVisibleTraversal.h"
#include "scene/PCameraNode.h"

#include <algorithm>
#include <cfloat>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

namespace {

// The attribute table holds the addresses of these ids, so load and save use whatever value is
// stored in them by then.
uint32_t targetAttributeId = 0;
uint32_t otherAttributeId = 0;

const PAttributeDescriptor kPortalAttributes[] = {
    {"target", &targetAttributeId, PAttributeType::String},
    {"other", &otherAttributeId, PAttributeType::String},
};

// Exact comparison is enough: a clip rectangle that was not narrowed is a plain copy of the view
// rectangle, so the values are equal as long as the view has not changed since.
bool sameRectangle(const float* a, const float* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

PClassDescriptor PVisiblePortalNode::classDescriptor("VISIBLEPORTALNODE", &createInstance<PVisiblePortalNode>,
                                                     &PNode::classDescriptor, kPortalAttributes,
                                                     sizeof(kPortalAttributes) /
                                                         sizeof(kPortalAttributes[0]));
PClassDescriptor PPortalNode::classDescriptor("PORTALNODE", &createInstance<PPortalNode>,
                                              &PVisiblePortalNode::classDescriptor, nullptr, 0);

PVisiblePortalNode::PVisiblePortalNode(PDatabase* database, const char* name) : PNode(database, name) {}

PVisiblePortalNode::~PVisiblePortalNode()
{
    // Within a destructor a virtual call would not reach a derived override, so the call names
    // this class's version. It runs while target and other still exist.
    PVisiblePortalNode::releaseLinks();
}

PResult PVisiblePortalNode::setTarget(PNode* node, PLinkHandler& handler)
{
    return Ruviv::setLink(handler, this, node, target);
}

PResult PVisiblePortalNode::setOther(PVisiblePortalNode* portal, PLinkHandler& handler)
{
    return Ruviv::setLink(handler, this, portal, other);
}

void PVisiblePortalNode::computeScreenBounds(const Matrix4& projection, const Matrix4& viewTimesGlobal,
                                             Vector4& minimum, Vector4& maximum) const
{
    const Matrix4 t = projection * viewTimesGlobal;
    float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    const Vectormath::Aos::Point3& a = getBoundsMinimum();
    const Vectormath::Aos::Point3& b = getBoundsMaximum();
    // Rotation and perspective can make any corner the outermost one on screen, so all eight are
    // projected. Corner 5, binary 101, takes the maximum x, the minimum y and the maximum z.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        // Corner order: x from bit 2, y from bit 1, z from bit 0.
        const Vector4 p =
            t * Vector4((corner & 4) != 0 ? b.getX() : a.getX(), (corner & 2) != 0 ? b.getY() : a.getY(),
                        (corner & 1) != 0 ? b.getZ() : a.getZ(), 1.0f);
        // The division covers w as well, which becomes 1 in both results. Under a usual
        // perspective projection a corner behind the camera has a negative w and lands at a z
        // above 1, which the depth tests of the callers rely on.
        const float inverseW = 1.0f / p.getW();
        for (int c = 0; c < 4; ++c) {
            const float v = p.getElem(c) * inverseW;
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    // A box reaching from x -1.7 to 0.4 becomes -1 to 0.4. One wholly off to the right, from 1.2
    // to 1.5, collapses to 1 and 1, a rectangle without width.
    for (int c = 0; c < 4; ++c) {
        lo[c] = std::clamp(lo[c], -1.0f, 1.0f);
        hi[c] = std::clamp(hi[c], -1.0f, 1.0f);
    }
    minimum = Vector4(lo[0], lo[1], lo[2], lo[3]);
    maximum = Vector4(hi[0], hi[1], hi[2], hi[3]);
}

// Intersects the two rectangles: a view from x -1 to 0.5 and a box from 0.2 to 0.8 leave 0.2 to
// 0.5. Without overlap the minimum ends up above the maximum and is handed on like that.
void PVisiblePortalNode::narrow(float rectangle[4], const Vector4& minimum, const Vector4& maximum)
{
    rectangle[0] = std::max(rectangle[0], minimum.getX());
    rectangle[1] = std::max(rectangle[1], minimum.getY());
    rectangle[2] = std::min(rectangle[2], maximum.getX());
    rectangle[3] = std::min(rectangle[3], maximum.getY());
}

void PVisiblePortalNode::screenBoundsFor(const PVisibleTraversal* traversal, Vector4& minimum,
                                         Vector4& maximum) const
{
    // The traversal must have a camera by now, as the pointer is used without a test.
    const PCameraNode* camera = traversal->getCamera();
    computeScreenBounds(camera->getProjection(), camera->getView() * getGlobalMatrix(), minimum, maximum);
}

void PVisiblePortalNode::renderTarget(PVisibleTraversal* traversal, PTraversalContext* context)
{
    if (target == nullptr) {
        return;
    }
    if (!traversal->isHonouringStopTraversal()) {
        traversal->renderFromNode(target, context);
        return;
    }
    Vector4 minimum;
    Vector4 maximum;
    screenBoundsFor(traversal, minimum, maximum);
    // The clamp caps z at 1, so this holds as soon as one corner reaches that depth. The projected
    // x and y of a corner behind the camera do not outline the box, so the current view is kept
    // whole.
    if (maximum.getZ() >= 1.0f) {
        traversal->renderFromNode(target, context);
        return;
    }
    // Narrowing works on a local copy, so the traversal's own rectangle is not changed here.
    float rectangle[4];
    std::copy(traversal->getViewRectangle(), traversal->getViewRectangle() + 4, rectangle);
    narrow(rectangle, minimum, maximum);
    traversal->renderWithViewport(target, context, rectangle);
}

bool PVisiblePortalNode::takePass()
{
    // The stamp is set before the target is drawn, so a walk that comes back to this portal or its
    // partner from inside the target does not draw through it again. It is set even when the
    // answer is false.
    lastPassStamp = getTraversalStamp();
    return other == nullptr || other->lastPassStamp != lastPassStamp;
}

void PVisiblePortalNode::renderOtherSide(PVisibleTraversal* traversal, PTraversalContext* context)
{
    if (other != nullptr && other->getFirstChild() != nullptr) {
        traversal->renderFromNode(other->getFirstChild(), context);
    }
}

PTraversalContext* PVisiblePortalNode::onVisibleTransform(PTraversalContext* context,
                                                          PVisibleTraversal* traversal)
{
    // The stamp is compared before takePass overwrites it; afterwards a first and a second visit
    // would look the same.
    if (isEnabled() && lastPassStamp != getTraversalStamp() && takePass()) {
        renderTarget(traversal, context);
    }
    // This step does not depend on the conditions above: it also runs for a disabled portal or one
    // whose target was already drawn.
    renderOtherSide(traversal, context);
    return context;
}

bool PVisiblePortalNode::isVisibleForTraversal(PVisibleTraversal* traversal)
{
    // Starts from the full view, which stays in place when clipping is off or the box reaches z 1.
    // The result is kept in the node for onForcedVisibleTransform.
    std::copy(traversal->getViewRectangle(), traversal->getViewRectangle() + 4, clipRectangle);
    if (traversal->isHonouringStopTraversal()) {
        Vector4 minimum;
        Vector4 maximum;
        screenBoundsFor(traversal, minimum, maximum);
        if (maximum.getZ() < 1.0f) {
            narrow(clipRectangle, minimum, maximum);
        }
    }
    return true;
}

PTraversalContext* PVisiblePortalNode::onForcedVisibleTransform(PTraversalContext* context,
                                                                PVisibleTraversal* traversal)
{
    // The target is tested before takePass, so a portal without one is not stamped on this route
    // and does not hold its partner back.
    if (isEnabled() && target != nullptr && lastPassStamp != getTraversalStamp() && takePass()) {
        if (sameRectangle(clipRectangle, traversal->getViewRectangle())) {
            traversal->renderFromNode(target, context);
        } else {
            traversal->renderWithViewport(target, context, clipRectangle);
        }
    }
    renderOtherSide(traversal, context);
    return context;
}

PResult PVisiblePortalNode::load(PParser& parser)
{
    const char* text = nullptr;
    // Both attributes are read before the node's load, because that load moves the parser on past
    // the child nodes. An absent attribute leaves its link as it was.
    if (parser.readStringAttribute(targetAttributeId, text)) {
        PResult result = requestLink(this, text, target);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (parser.readStringAttribute(otherAttributeId, text)) {
        PResult result = requestLink(this, text, other);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PNode::load(parser);
}

PResult PVisiblePortalNode::save(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (target != nullptr) {
        result =
            parser.writeLinkAttribute(targetAttributeId, PAttributeType::Link, PLinkProxy<PNode>(&target));
    }
    if (result == PE_RESULT_NO_ERROR && other != nullptr) {
        result = parser.writeLinkAttribute(otherAttributeId, PAttributeType::Link,
                                           PLinkProxy<PVisiblePortalNode>(&other));
    }
    return result == PE_RESULT_NO_ERROR ? PNode::save(parser) : result;
}

PResult PVisiblePortalNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PNode::cloneUserData(clone, handler);
    // The cast needs a clone of this class or one derived from it.
    auto* copy = static_cast<PVisiblePortalNode*>(clone);
    if (result == PE_RESULT_NO_ERROR && other != nullptr) {
        result = copy->setOther(other, handler);
    }
    if (result == PE_RESULT_NO_ERROR && target != nullptr) {
        result = copy->setTarget(target, handler);
    }
    return result;
}

void PVisiblePortalNode::releaseLinks()
{
    PNode::releaseLinks();
    (void)releaseLink(this, target);
    (void)releaseLink(this, other);
}

bool PPortalNode::testVisible(const PVisibleTraversal* traversal)
{
    // A node already marked visible skips the box test, while one found out of view is tested
    // again on the next call.
    if (!isVisibleInTraversal()) {
        setVisibleInTraversal(
            !PVisibleTraversal::isBoxCulled(this, traversal->getCullingMatrix(), getGlobalMatrix()));
    }
    return isVisibleInTraversal();
}

PTraversalContext* PPortalNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal)
{
    return testVisible(traversal) ? PVisiblePortalNode::onVisibleTransform(context, traversal) : context;
}

bool PPortalNode::isVisibleForTraversal(PVisibleTraversal* traversal)
{
    // When the box is culled the second call is skipped, so clipRectangle keeps its earlier value.
    return testVisible(traversal) && PVisiblePortalNode::isVisibleForTraversal(traversal);
}

PTraversalContext* PPortalNode::onForcedVisibleTransform(PTraversalContext* context,
                                                         PVisibleTraversal* traversal)
{
    // No box test is made on this route. Setting the mark makes a later testVisible succeed
    // without one while it stands.
    setVisibleInTraversal(true);
    return PVisiblePortalNode::onForcedVisibleTransform(context, traversal);
}

} // namespace Ruviv
