/*
 * Keeps a skinned node's joint links, skeleton link and one joint-to-skin matrix per joint, and
 * derives the node's bounding box from the boxes of its joints. The joint count comes first in
 * every path: setJointCount sizes the link list and the matrices together, and load and
 * cloneUserData call it before they fill in joints. During a render walk the two visibility hooks
 * call updateBoundsFromJoints ahead of the base class, which also refreshes the matrices that
 * getJointToSkinMatrix hands out. Links are stored in the node's own fields and are set, requested
 * and released through the link helpers.
 */
#include "render/PSkinNode.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/detail/PLinkArrayPolicy.h"
#include "render/detail/PLocalBlock.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"

#include <cfloat>
#include <new>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

namespace {

// Load and save address attributes by these ids. The tables below hold their addresses rather than
// their values, so an id may be filled in after the tables have been built.
uint32_t jointCountAttributeId = 0;
uint32_t skeletonAttributeId = 0;
uint32_t updateBoundsAttributeId = 0;
uint32_t jointAttributeId = 0;

// "skeleton" is declared as a string because load reads its text and requests the link from it;
// save writes the same id through a link proxy.
const PAttributeDescriptor kSkinAttributes[] = {
    {"jointCount", &jointCountAttributeId, PAttributeType::Integer},
    {"skeleton", &skeletonAttributeId, PAttributeType::String},
    {"updateBounds", &updateBoundsAttributeId, PAttributeType::Integer},
};
const PAttributeDescriptor kSkinJointAttributes[] = {
    {"joint", &jointAttributeId, PAttributeType::String},
};

} // namespace

PClassDescriptor PSkinNode::classDescriptor("SKINNODE", &createInstance<PSkinNode>,
                                            &PRenderNode::classDescriptor, kSkinAttributes,
                                            sizeof(kSkinAttributes) / sizeof(kSkinAttributes[0]));
// There is no create function and no base class: a SKINJOINT is only an element in the file, which
// load turns into one entry of the joint list.
PClassDescriptor PSkinNode::skinJointClass("SKINJOINT", nullptr, nullptr, kSkinJointAttributes,
                                           sizeof(kSkinJointAttributes) / sizeof(kSkinJointAttributes[0]));

PSkinNode::PSkinNode(PDatabase* database, const char* name) : PRenderNode(database, name) {}

PSkinNode::~PSkinNode()
{
    // The links have to go while the joint list still has its entries, because releaseLinks walks
    // the list by its count. The call is qualified, since a destructor does not dispatch to a
    // derived override anyway.
    PSkinNode::releaseLinks();
    PMemory::freeAligned(jointToSkin);
    detail::PLinkArrayPolicy<PJointNode> policy(this, false);
    (void)joints.setCount(0, policy);
}

// Links below both the old and the new count survive, but every matrix starts again as identity,
// even when n equals the present count. Matrix pointers obtained earlier from getJointToSkinMatrix
// are invalid after success.
PResult PSkinNode::setJointCount(uint32_t n)
{
    detail::PLinkArrayPolicy<PJointNode> policy(this, true);
    PResult result = joints.setCount(n, policy);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Stays null for n == 0, so a node without joints has no matrix array; updateBoundsFromJoints
    // and getJointToSkinMatrix both test for that.
    Matrix4* matrices = nullptr;
    if (n > 0) {
        matrices =
            static_cast<Matrix4*>(PMemory::allocateAligned(size_t{n} * sizeof(Matrix4), alignof(Matrix4)));
        if (matrices == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The allocation is raw memory, so each matrix is constructed in place. Identity gives
            // readers a defined value until the first bounds update.
            new (&matrices[i]) Matrix4(Matrix4::identity());
        }
    }
    PMemory::freeAligned(jointToSkin);
    jointToSkin = matrices;
    return PE_RESULT_NO_ERROR;
}

// Needs the count set beforehand, as the list is not grown here. The handler receives the list's
// own field, so the link lands directly in entry i.
PResult PSkinNode::setJoint(uint32_t i, PJointNode* joint, PLinkHandler& handler)
{
    PJointNode** field = joints.get(i);
    if (field == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return Ruviv::setLink(handler, this, joint, *field);
}

PJointNode* PSkinNode::getJoint(uint32_t i) const
{
    PJointNode* const* field = joints.get(i);
    return field != nullptr ? *field : nullptr;
}

PResult PSkinNode::setSkeleton(PSkeleton* value, PLinkHandler& handler)
{
    // The joints must be counted before the skeleton is set: with 4 joints a skeleton of 5
    // matrices is refused and the old link stays. Null skips the comparison, so clearing works at
    // any count.
    if (value != nullptr && value->getMatrixCount() != joints.getCount()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return Ruviv::setLink(handler, this, value, skeleton);
}

const Matrix4* PSkinNode::getJointToSkinMatrix(uint32_t i) const
{
    return i < joints.getCount() && jointToSkin != nullptr ? &jointToSkin[i] : nullptr;
}

// Works in the skin node's space: each joint's box is carried there by inverse(skin global) *
// joint global, and the result is the axis-aligned box around all transformed corners. The same
// product is stored as the joint's joint-to-skin matrix, so bounds and matrices belong to the same
// pose.
void PSkinNode::updateBoundsFromJoints()
{
    const uint32_t count = joints.getCount();
    if (count == 0 || jointToSkin == nullptr) {
        return;
    }
    // An inverted box lets the first corner replace both ends without a special case. The upper
    // end starts at -FLT_MAX because FLT_MIN is the smallest positive normal value, not the most
    // negative one.
    Point3 minimum(FLT_MAX, FLT_MAX, FLT_MAX);
    Point3 maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // Must come before the inverse is read, or the joints would be mapped with the node's earlier
    // placement.
    updateInverseGlobal();
    const Matrix4& inverse = getInverseGlobalMatrix();
    PJointNode* first = getJoint(0);
    // The first joint stands for the whole list: when its stamp equals the node's, the joints are
    // taken as already computed in this walk and the loop is skipped.
    if (first != nullptr && first->getTraversalStamp() != getTraversalStamp()) {
        for (uint32_t i = 0; i < count; ++i) {
            if (PJointNode* joint = getJoint(i)) {
                (void)joint->computeGlobalMatrixForTraversal(getTraversalStamp(), nullptr, 0);
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const PJointNode* joint = getJoint(i);
        // An unresolved joint adds nothing to the box and keeps whatever matrix it had.
        if (joint == nullptr) {
            continue;
        }
        const Vector3 e = joint->getBoundsMaximum() - joint->getBoundsMinimum();
        const Matrix4 m = Matrix4::affineMultiply(inverse, joint->getGlobalMatrix());
        jointToSkin[i] = m;
        // Transforms one corner and scales the matrix columns by the box extents, which gives all
        // eight corners by addition. For a box from (0,0,0) to (2,1,1) and a quarter turn about z,
        // c is (0,0,0), x is (0,2,0), y is (-1,0,0) and z is (0,0,1), so the corners span (-1,0,0)
        // to (0,2,1).
        const Point3 c = m * joint->getBoundsMinimum();
        const Vector3 x = m.getCol0().getXYZ() * e.getX();
        const Vector3 y = m.getCol1().getXYZ() * e.getY();
        const Vector3 z = m.getCol2().getXYZ() * e.getZ();
        const Point3 corners[8] = {c, c + x, c + y, c + x + y, c + z, c + x + z, c + y + z, c + x + y + z};
        for (const Point3& corner : corners) {
            minimum = minPerElem(minimum, corner);
            maximum = maxPerElem(maximum, corner);
        }
    }
    setBounds(minimum, maximum);
}

PResult PSkinNode::load(PParser& parser)
{
    int32_t count = 0;
    const char* skeletonText = nullptr;
    if (!parser.getAttributeValue(jointCountAttributeId, &count) ||
        !parser.readStringAttribute(skeletonAttributeId, skeletonText)) {
        printf("PSkinNode::load : %s needs \"jointCount\" and \"skeleton\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The sign is tested before the cast, since -1 would otherwise turn into a huge unsigned
    // count. The limit also bounds the allocation that a damaged file can ask for.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxLoadedJointCount) {
        printf("PSkinNode::load : %s: a joint count of %d is damaged\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    // Sizes the list before any joint is requested, so the loop below has a field for each one.
    PResult result = setJointCount(static_cast<uint32_t>(count));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Preset to 1 because save writes the attribute only when the flag is off.
    int32_t flag = 1;
    (void)parser.getAttributeValue(updateBoundsAttributeId, &flag);
    updateBounds = flag != 0;
    result = requestLink(this, skeletonText, skeleton);
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderNode::load(parser);
    }
    for (uint32_t i = 0; i < joints.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const char* text = nullptr;
        // A parser error is returned as it is, ahead of the element test, so that it is not
        // reported as a missing joint.
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&skinJointClass) ||
            !parser.readStringAttribute(jointAttributeId, text)) {
            printf("PSkinNode::load : %s: expected SKINJOINT %u of %u with \"joint\"\n", getName(), i,
                   joints.getCount());
            return PE_RESULT_CORRUPT_DATA;
        }
        result = requestLink(this, text, *joints.get(i));
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 2, "PSkinNode::load", getName());
        }
    }
    return result;
}

PResult PSkinNode::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(joints.getCount());
    PResult result = parser.setAttributeValue(jointCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(skeletonAttributeId, PAttributeType::Link,
                                           PLinkProxy<PSkeleton>(&skeleton));
    }
    // Leaving the attribute out means "on", matching the default in load.
    if (result == PE_RESULT_NO_ERROR && !updateBounds) {
        const int32_t off = 0;
        result = parser.setAttributeValue(updateBoundsAttributeId, PAttributeType::Integer, &off);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderNode::save(parser);
    }
    // Writes an element for each list entry, linked or not, because load expects exactly
    // jointCount of them in palette order.
    for (uint32_t i = 0; i < joints.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&skinJointClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(jointAttributeId, PAttributeType::Link,
                                               PLinkProxy<PJointNode>(joints.get(i)));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

PResult PSkinNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderNode::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast is unchecked: clone has to be a PSkinNode.
    auto* copy = static_cast<PSkinNode*>(clone);
    copy->updateBounds = updateBounds;
    (void)copy->setJointCount(joints.getCount());
    // The copy was given its count just above, so these indices are in range and the skeleton
    // comparison that follows sees the final count.
    for (uint32_t i = 0; i < joints.getCount(); ++i) {
        (void)copy->setJoint(i, getJoint(i), handler);
    }
    // A skeleton that does not fit the joints is refused here and reported by onCloneComplete.
    (void)copy->setSkeleton(skeleton, handler);
    return PE_RESULT_NO_ERROR;
}

PResult PSkinNode::onCloneComplete()
{
    // A missing skeleton counts as 0 matrices, so only a node without joints passes without one.
    const uint32_t matrices = skeleton != nullptr ? skeleton->getMatrixCount() : 0;
    if (joints.getCount() != matrices) {
        printf("PSkinNode::onCloneComplete : %s has %u joints and a skeleton of %u matrices\n", getName(),
               joints.getCount(), matrices);
        return PE_RESULT_LINK_INVALIDATED;
    }
    return PRenderNode::onCloneComplete();
}

void PSkinNode::releaseLinks()
{
    PRenderNode::releaseLinks();
    (void)releaseLink(this, skeleton);
    // Releases the links but leaves the count alone, so the list keeps its size.
    for (uint32_t i = 0; i < joints.getCount(); ++i) {
        (void)releaseLink(this, *joints.get(i));
    }
}

PResult PSkinNode::setParent(PNode* parent)
{
    PResult result = PRenderNode::setParent(parent);
    // The move comes second because it reorders the children of the parent just stored. Its result
    // becomes the answer, so a failure here can follow a successful parent change.
    return result == PE_RESULT_NO_ERROR ? moveToBack() : result;
}

PTraversalContext* PSkinNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal)
{
    // Runs before the base hook so that the box it works with belongs to the current pose.
    if (updateBounds) {
        updateBoundsFromJoints();
    }
    return PRenderNode::onVisibleTransform(context, traversal);
}

bool PSkinNode::isVisibleForTraversal(PVisibleTraversal* traversal)
{
    // The same order as in onVisibleTransform: the cull test has to see the refreshed box.
    if (updateBounds) {
        updateBoundsFromJoints();
    }
    return PRenderNode::isVisibleForTraversal(traversal);
}

} // namespace Ruviv
