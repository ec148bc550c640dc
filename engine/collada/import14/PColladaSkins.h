#pragma once

#include "collada/import14/PSegmentVisitors.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

namespace Ruviv {

class PRenderType;
class PSegmentSet;
class PSkeleton;
class PSkinNode;

// Collects per joint of a skin the box of the vertices the joint moves, in the joint's bind space,
// and grows the joint nodes' boxes by them when it goes. Lives on the stack for one skin; owns
// nothing. Without a skeleton it has no joints and collects nothing.
class PBoundsManager
{
public:
    PBoundsManager(PSkeleton* skeleton, PSkinNode* skinNode, PSegmentSet* segmentSet);
    // Merges every box that some vertex grew into its joint node's box.
    virtual ~PBoundsManager();
    PBoundsManager(const PBoundsManager&) = delete;
    PBoundsManager& operator=(const PBoundsManager&) = delete;

    // Extends joint j's box by the point moved into the joint's space; nothing for j not below the
    // joint count.
    void addPoint(uint32_t joint, const Vectormath::Aos::Vector3& point);
    // Drops the joints no vertex leans on: the skin node and skeleton keep the used ones, renumbered
    // in their old order, and every "SkinIndices" value of the segment set follows (a value that
    // names no joint becomes 0). The first failure of the engine calls.
    PResult removeUnusedJoints();
    // Grows the boxes by the positions of a morph target's segments, each through the four joint
    // indices of the matching skinned segment (whatever their weights). Reads no element past its
    // own stream's count nor the "SkinIndices" count.
    void addMorphTargetPoints(const PSegmentSet& target);

    uint32_t getJointCount() const { return jointCount; }

protected:
    struct JointBox
    {
        uint32_t influenceCount = 0;
        Vectormath::Aos::Vector3 minimum{3.4028234663852886e38f, 3.4028234663852886e38f,
                                         3.4028234663852886e38f};
        Vectormath::Aos::Vector3 maximum{-3.4028234663852886e38f, -3.4028234663852886e38f,
                                         -3.4028234663852886e38f};
    };

    PSkeleton* skeleton;
    PSkinNode* skinNode;
    PSegmentSet* segmentSet;
    uint32_t jointCount;
    std::vector<JointBox> jointBoxes;
};

// The per-vertex influences of a skin's "vertex_weights", checked to lie inside their arrays: for
// each entry where its (joint index, weight index) pairs start in "v" and how many there are.
struct PSkinInfluences
{
    std::vector<uint32_t> starts;
    const uint32_t* counts = nullptr;
    const uint32_t* pairs = nullptr;
    const float* weights = nullptr;
    uint32_t entryCount = 0;
    uint32_t largestCount = 0;
};

// Up to four influences of one vertex: the largest weights above 0 (the earlier on equal weights),
// normalised to sum 1, with the low 8 bits of their joint numbers; empty slots hold weight 0 and
// joint 0. `chosen` tells how many slots are filled.
struct PSkinVertexInfluence
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t joints[4] = {0, 0, 0, 0};
    uint32_t chosen = 0;
};
void chooseSkinInfluences(const PSkinInfluences& influences, uint32_t entry, PSkinVertexInfluence& result);

// Builds, for every primitive of a skinned mesh, its skinned data source in the skinned segment
// set ("skinSource%d" made unique): when rigid, a copy of the primitive's data source in the bind
// pose with the skinnable render types, stored on the primitive for the skin instancer; otherwise
// only the two skin streams, in the primitive's corner order, for a morph to draw. Each source
// ends with "SkinWeights" (float4) and "SkinIndices" (uchar4); the vertices grow the joint boxes.
class PSegmentSkinner final : public PSegmentVisitor, public PBoundsManager
{
public:
    PSegmentSkinner(PSegmentSet* segmentSet, PSkeleton* skeleton, PSkinNode* skinNode,
                    const PSkinInfluences& influences)
        : PBoundsManager(skeleton, skinNode, segmentSet), influences(influences)
    {
    }

    PResult visitTristrips(domTristrips& element) override;
    PResult visitTrifans(domTrifans& element) override;
    PResult visitTriangles(domTriangles& element) override;
    PResult visitPolylist(domPolylist& element) override;
    PResult visitPolygons(domPolygons& element) override;
    PResult visitLinestrips(domLinestrips& element) override;
    PResult visitLines(domLines& element) override;

    // One skinned data source from the primitive: 19 without a converted data source, 13 when a
    // source cannot be made, 9 for input offsets that do not fit, else the engine's failure.
    template <typename T> PResult skinPrimitive(T& element);

    uint32_t segmentIndex = 0;
    Vectormath::Aos::Matrix4 bindShapeMatrix = Vectormath::Aos::Matrix4::identity();
    bool rigid = true;

private:
    // For each output vertex the "vertices" entry it came from: the primitive's remap table
    // (rigid) or the VERTEX column of its corners in draw order.
    template <typename T>
    PResult buildVertexEntries(T& element, const PRenderDataSource& base, std::vector<uint32_t>& entries);
    PResult copyBaseStreams(const PRenderDataSource& base, PRenderDataSource& skinned);
    PResult writeInfluences(PRenderDataSource& skinned, const std::vector<uint32_t>& entries);

    const PSkinInfluences& influences;
};

// Moves the first three floats of every element of a stream into the bind pose: positions as
// points, normals and tangents as directions renormalised (when not shorter than float epsilon);
// streams of other types, or without three floats, are left alone.
void applyBindShapeMatrix(PRenderStream& stream, const Vectormath::Aos::Matrix4& matrix);

// The skinnable type of a plain position, normal or tangent stream; null for any other.
const PRenderType* skinnableTypeOf(const PRenderType* type);

} // namespace Ruviv
