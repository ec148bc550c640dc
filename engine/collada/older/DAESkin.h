#pragma once

#include "collada/loader/PColladaDocumentObjects.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PSegmentSet;
class PSkeleton;
class PSkinNode;
} // namespace Ruviv

namespace Ruviv::PCollada {

class DAEMesh;
class DAESource;
class DAEVertices;

// A controller's "skin": its sources (entered in the loader's table) and the "vertices" whose
// "BIND_SHAPE_POSITION", optional "BIND_SHAPE_NORMAL" and "JOINTS_AND_WEIGHTS" inputs bind a mesh to
// joints. Once a skinned instance asks for it, it holds the skeleton and the skinned segment set it
// made (the database's) and per joint the box of the bind-shape points the joint moves.
class DAESkin final : public DAEBase
{
public:
    struct JointBounds
    {
        uint32_t influenceCount = 0;
        Vectormath::Aos::Vector3 minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        Vectormath::Aos::Vector3 maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    };

    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "vertices"; a source's or the vertices' failure otherwise.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The skinned segment set of the mesh: per segment of its set a data source of the bind-shape
    // positions ("SkinnableVertex"), normals ("SkinnableNormal", when the skin gives them), four
    // "SkinWeights" and four "SkinIndices" per vertex, then copies of the mesh's streams other than
    // "Vertex" and "Normal" and of its index source. A second call returns the first set. Null with
    // the result: 17 without vertices, 19 for a missing input, accessor, array or combiner or fewer
    // than 16 inverse-bind values per joint, 6 for a segment without its vertex map, 9 for a vertex
    // without a "v" list, 13 without memory. Pairs whose weight index lies outside the weights, or
    // whose joint index is not below the joint count or above 255, are left out.
    PSegmentSet* createSkinnedSegmentSet(DAEMesh* mesh, PDatabase* database, PResult* result);
    // Links the skin node's joints to the engine nodes of the joint identifiers (each a joint
    // node), gives the joints that move points their boxes and the node the skeleton. 17 without
    // "JOINTS_AND_WEIGHTS", 19 without the joint names or for a name of no joint, 21 before
    // createSkinnedSegmentSet made the skeleton, else the node's failure.
    PResult bindJoints(PColladaLoader* loader, PSkinNode* skinNode);
    // Replaces the joint boxes by n empty ones.
    PResult setJointBoundCount(uint32_t n);

    const std::vector<DAESource*>& getSources() const { return sources; }
    const std::vector<JointBounds>& getJointBounds() const { return jointBounds; }

    DAEVertices* vertices = nullptr;
    PSkeleton* skeleton = nullptr;
    PSegmentSet* skinnedSegmentSet = nullptr;

private:
    std::vector<DAESource*> sources;
    std::vector<JointBounds> jointBounds;
};

} // namespace Ruviv::PCollada
