#pragma once

#include "base/PCompactArray.h"
#include "render/PRenderNode.h"

#include <cstdint>

namespace Ruviv {

class PJointNode;
class PSkeleton;

// A render node whose geometry the joints it lists deform (skinning itself belongs to the modifier
// networks): the joints in palette order, the skeleton that holds their bind pose, and each joint's
// global matrix in the skin node's space. When updateBounds is set, the render walks recompute the
// bounding box from the joints' boxes before they cull it. The node moves itself to the end of its
// parent's children when its parent is set, so depth-first walks reach it after its joints. Main
// thread, like every node.
class PSkinNode : public PRenderNode
{
public:
    static PClassDescriptor classDescriptor;
    // Child element of one joint, with the link attribute "joint".
    static PClassDescriptor skinJointClass;

    // Most joints a file may announce; more is damaged data.
    static constexpr uint32_t kMaxLoadedJointCount = 65536;

    PSkinNode(PDatabase* database, const char* name);
    // Releases the links and frees the joint-to-skin matrices.
    ~PSkinNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Resizes the joint list (dropped links are released, new ones are null) and gives the node a new,
    // unset, joint-to-skin matrix per joint. PE_RESULT_OUT_OF_MEMORY when either cannot be had.
    [[nodiscard]] PResult setJointCount(uint32_t n);
    uint32_t getJointCount() const { return joints.getCount(); }
    // Sets link i through the handler; PE_RESULT_OUT_OF_RANGE for i not below the joint count.
    [[nodiscard]] PResult setJoint(uint32_t i, PJointNode* joint, PLinkHandler& handler);
    // Joint i; null when unresolved or out of range.
    PJointNode* getJoint(uint32_t i) const;
    // Sets the skeleton link through the handler (null clears it); PE_RESULT_INVALID_ARGUMENT for a
    // skeleton whose matrix count differs from the joint count.
    [[nodiscard]] PResult setSkeleton(PSkeleton* value, PLinkHandler& handler);
    // Null while unresolved or unset.
    PSkeleton* getSkeleton() const { return skeleton; }
    bool getUpdateBounds() const { return updateBounds; }
    void setUpdateBounds(bool flag) { updateBounds = flag; }
    // Joint i's global matrix in the skin node's space as of the last bounds update; null out of range.
    const Vectormath::Aos::Matrix4* getJointToSkinMatrix(uint32_t i) const;

    // Recomputes the bounding box in the skin node's space from the joints' boxes and their global
    // matrices (brought up to date for the node's traversal stamp), refreshing the inverse global
    // matrix and the joint-to-skin matrices. Nothing without joints; the box stays inverted (minimum
    // above maximum) when no joint is linked.
    void updateBoundsFromJoints();

    // "jointCount" and "skeleton" (both required), "updateBounds" (set when missing), the render
    // node's part, then one "SKINJOINT" with "joint" per joint. PE_RESULT_CORRUPT_DATA for a missing
    // attribute or joint element, or a joint count above kMaxLoadedJointCount.
    [[nodiscard]] PResult load(PParser& parser) override;
    // "jointCount", "skeleton", "updateBounds" only as 0, the render node's part, the joints.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The render node's copy, then the joints and the skeleton through the handler (their results are
    // not answered).
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // PE_RESULT_LINK_INVALIDATED when the joint count differs from the skeleton's matrix count (0
    // without skeleton).
    [[nodiscard]] PResult onCloneComplete() override;
    // The render node's links, then the skeleton, then every joint.
    void releaseLinks() override;

    // Stores the parent, then moves the node to the end of the parent's children.
    [[nodiscard]] PResult setParent(PNode* parent) override;
    // The bounds update (when updateBounds is set), then the render node's hooks.
    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    bool isVisibleForTraversal(PVisibleTraversal* traversal) override;

private:
    PCompactArray<PJointNode*> joints;
    Vectormath::Aos::Matrix4* jointToSkin = nullptr;
    PSkeleton* skeleton = nullptr;
    bool updateBounds = true;
};

} // namespace Ruviv
