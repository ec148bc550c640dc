/*
 * Answers questions about a scene graph and adds lights to it. The traversal classes keep their
 * outcome in their own fields while nodes are visited, and the free functions run them and read
 * those fields afterwards. The segment set queries rest on anyStreamInstance, which walks a node's
 * render stream instances until a predicate accepts one. They decide membership by the owner of a
 * data source, so a source counts as part of a set only when that set owns it.
 */
#include "framework/PExtraScene.h"

#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PSegmentSet.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalTransform.h"

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

PTraversalResult PTraversalAddLight::preVisit(PNode* node, PTraversalContext*)
{
    if (!node->isA(&PLightInfluenceNode::classDescriptor)) {
        return PTraversalResult::Continue;
    }
    // Overwritten at each influence node, yet the first failure survives because the walk stops on
    // it. Without any influence node the result keeps its initial success.
    result = static_cast<PLightInfluenceNode*>(node)->addInfluence(light, getDefaultLinkHandler());
    return result == PE_RESULT_NO_ERROR ? PTraversalResult::Continue : PTraversalResult::Stop;
}

namespace Extra {

namespace {

// True when function answers true for one of the node's render stream instances, asked in list
// order; false for a node that is no visible render node.
template <typename Function> bool anyStreamInstance(const PNode* node, Function function)
{
    if (node == nullptr || !node->isA(&PVisibleRenderNode::classDescriptor)) {
        return false;
    }
    for (PRenderInstance* instance = static_cast<const PVisibleRenderNode*>(node)->getFirstRenderInstance();
         instance != nullptr; instance = instance->getNextRenderInstance()) {
        if (instance->isA(&PRenderStreamInstance::classDescriptor) &&
            function(static_cast<const PRenderStreamInstance*>(instance))) {
            return true;
        }
    }
    return false;
}

bool hasSource(const PRenderStreamInstance* instance, const PObject* source)
{
    for (uint32_t i = 0; i < instance->getSourceCount(); ++i) {
        if (instance->getSource(i) == source) {
            return true;
        }
    }
    return false;
}

bool hasSourceOfSet(const PRenderStreamInstance* instance, const PSegmentSet* set)
{
    for (uint32_t i = 0; i < instance->getSourceCount(); ++i) {
        const PRenderDataSource* source = instance->getSource(i);
        if (source != nullptr && source->getOwner() == set) {
            return true;
        }
    }
    return false;
}

bool everySourceHasStream(const PSegmentSet* set, const PRenderType* renderType)
{
    for (uint32_t i = 0; i < set->getSegmentCount(); ++i) {
        const PRenderDataSource* source = set->getRenderDataSource(i);
        // findStream answers the stream count when nothing matches: for a source with 3 streams, 0
        // to 2 is a hit and 3 means that renderType is missing. Null sources are passed over, so a
        // set without sources satisfies the test.
        if (source != nullptr && source->findStream(renderType, 0) == source->getStreamCount()) {
            return false;
        }
    }
    return true;
}

// The world-space axis-aligned box around the node's local box.
void getWorldBox(const PNode* node, Vector3& minimum, Vector3& maximum)
{
    const Matrix4& world = node->getGlobalMatrix();
    const Point3& lo = node->getBoundsMinimum();
    const Point3& hi = node->getBoundsMaximum();
    // The three low bits of corner choose between lo and hi for x, y and z: corner 5, binary 101,
    // takes hi x, lo y and hi z. All eight are needed because a rotation can turn any of them into
    // an extreme, so transforming lo and hi alone could give too small a box.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        const Point3 p((corner & 1) != 0 ? hi.getX() : lo.getX(), (corner & 2) != 0 ? hi.getY() : lo.getY(),
                       (corner & 4) != 0 ? hi.getZ() : lo.getZ());
        const Vector3 w(world * p);
        // Corner 0 sets both outputs, so whatever the caller had in them does not matter.
        minimum = corner == 0 ? w : minPerElem(minimum, w);
        maximum = corner == 0 ? w : maxPerElem(maximum, w);
    }
}

} // namespace

PTraversalResult PTraversalGetSceneBounds::preVisit(PNode* node, PTraversalContext*)
{
    if (!node->isA(&PRenderNode::classDescriptor)) {
        return PTraversalResult::Continue;
    }
    Vector3 box[2];
    getWorldBox(node, box[0], box[1]);
    for (const Vector3& point : box) {
        // The first point replaces the initial zeros instead of being merged with them, or the
        // origin would be part of every box. With a single node spanning x from 5 to 8, the first
        // point gives 5 and 5, the second 5 and 8; merging would have left the minimum at 0.
        minimum = hasBounds != 0 ? minPerElem(minimum, point) : point;
        maximum = hasBounds != 0 ? maxPerElem(maximum, point) : point;
        hasBounds = 1;
    }
    return PTraversalResult::Continue;
}

PResult getSceneBounds(PNode* root, Vector3& minimum, Vector3& maximum)
{
    if (root == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The boxes are read through global matrices, so this pass has to finish before the bounds are
    // gathered.
    PTraversalTransform transform;
    (void)transform.traverseFrom(root, nullptr);
    PTraversalGetSceneBounds bounds(0);
    (void)bounds.traverseFrom(root, nullptr);
    minimum = bounds.minimum;
    maximum = bounds.maximum;
    return PE_RESULT_NO_ERROR;
}

PResult addLightToInfluenceNodes(PLightNode* light, PNode* root)
{
    if (light == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PTraversalAddLight traversal(light);
    (void)traversal.traverseFrom(root != nullptr ? root : getSceneRoot(light), nullptr);
    // The outcome comes from the visitor's field, since the return value of the walk is ignored.
    return traversal.result;
}

PNode* getSceneRoot(PNode* node)
{
    return node != nullptr ? node->getTopmostAncestor() : nullptr;
}

PNode* getFirstScene(const PDatabase* database)
{
    if (database == nullptr) {
        return nullptr;
    }
    for (PPointerList::Iterator it(database->getScenes()); it.isValid(); it.next()) {
        if (it.get() != nullptr) {
            return static_cast<PNode*>(it.get());
        }
    }
    return nullptr;
}

// Checks both directions. The loop fails when a source of the set is drawn by no instance, and the
// last test fails when an instance draws nothing of the set. For a set of A and B, two instances
// drawing A and B match; losing B, or gaining an instance that draws only a foreign source C, does
// not.
bool nodeRendersSegmentSet(const PSegmentSet* segmentSet, const PNode* node)
{
    if (segmentSet == nullptr || node == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        const PRenderDataSource* source = segmentSet->getRenderDataSource(i);
        if (source != nullptr && !anyStreamInstance(node, [&](const PRenderStreamInstance* instance) {
                return hasSource(instance, source);
            })) {
            return false;
        }
    }
    return !anyStreamInstance(
        node, [&](const PRenderStreamInstance* instance) { return !hasSourceOfSet(instance, segmentSet); });
}

// Uses anyStreamInstance as a loop that can be left early: the lambda stores the match in found
// and returns true to end the walk. Sources owned by something other than a segment set, or by
// nothing, are skipped before the cast. The first candidate that passes both tests wins, in
// instance order and then source order.
PSegmentSet* findSegmentSetOfNode(const PNode* node, const PRenderType* renderType)
{
    PSegmentSet* found = nullptr;
    (void)anyStreamInstance(node, [&](const PRenderStreamInstance* instance) {
        for (uint32_t i = 0; i < instance->getSourceCount(); ++i) {
            const PRenderDataSource* source = instance->getSource(i);
            PObject* owner = source != nullptr ? source->getOwner() : nullptr;
            if (owner == nullptr || !owner->isA(&PSegmentSet::classDescriptor)) {
                continue;
            }
            auto* set = static_cast<PSegmentSet*>(owner);
            if ((renderType == nullptr || everySourceHasStream(set, renderType)) &&
                nodeRendersSegmentSet(set, node)) {
                found = set;
                return true;
            }
        }
        return false;
    });
    return found;
}

} // namespace Extra

} // namespace Ruviv
