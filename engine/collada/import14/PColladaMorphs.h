#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

namespace Ruviv {

class PColladaLoader1_4;
class PDatabase;
class PModifier;
class PModifierNetwork;
class PMorphModifierWeightsUserDataObject;
class PRenderDataSource;
class PRenderType;
class PSegmentSet;
class PShaderInstance;
class PVisibleRenderNode;
class domBindMaterial;
class domControllerInstance;
class domGeometry;
class domMesh;
class domMorph;
class domSource;

// Converts one placed morph: a weights object (base weight first), the animated-target record of
// the weights, and per segment of the base geometry a modifier network instance on the render node
// that blends the same segment of every target through reduction trees of morph modifiers. Works
// on the unindexed segment sets, so vertex k is the same corner in every target. Under a skin the
// targets take the skinnable types and the bind pose, the skinned segment is drawn as one more
// source and the skinning network runs behind the trees. Lives on the caller's stack; the objects
// it makes belong to the database.
class PMorphBuilder
{
public:
    PMorphBuilder(domMorph& morph, const Vectormath::Aos::Matrix4& bindShapeMatrix,
                  PSegmentSet* skinnedSegmentSet)
        : morph(morph), bindShapeMatrix(bindShapeMatrix), skinnedSegmentSet(skinnedSegmentSet)
    {
    }

    // Reads the targets and makes their unindexed segment sets: 0, or 6 for a malformed morph (no
    // names or weights behind the accessors, fewer weights than targets, a base or target that is
    // no geometry, or a target whose segments or their vertex counts differ from the base's).
    PResult readTargets(PColladaLoader1_4& loader);
    // The weights, the record, the render instances and the bounds; 0, or the failure that ended it.
    PResult build(const domBindMaterial* bindMaterial, PVisibleRenderNode* renderNode,
                  PColladaLoader1_4& loader);

    bool isRelative() const;
    // The n initial weights (n = the target geometries), the base's first.
    void readWeights(std::vector<float>& weights) const;
    uint32_t getTargetCount() const { return static_cast<uint32_t>(targetGeometries.size()); }

private:
    domMesh* findTemplateMesh() const;
    // Every data source of every target set has a stream of that type (missing ones passed over).
    bool allTargetsHaveStream(const PRenderType* type) const;
    PShaderInstance* createSegmentShaderInstance(const domBindMaterial* bindMaterial,
                                                 const PRenderDataSource& source, PColladaLoader1_4& loader,
                                                 PVisibleRenderNode* renderNode) const;
    PModifierNetwork* createSegmentNetwork(PDatabase* database, const PRenderDataSource& source,
                                           PShaderInstance*& shader) const;
    PResult createSegmentInstance(uint32_t segment, PVisibleRenderNode* renderNode, PShaderInstance* shader,
                                  PModifierNetwork* network, PMorphModifierWeightsUserDataObject* weights);
    // Targets must cut into the base's segments with the base's vertex counts, since the morph
    // kernels read every input up to the instance's element count.
    bool targetsMatchBase() const;

    domMorph& morph;
    Vectormath::Aos::Matrix4 bindShapeMatrix;
    PSegmentSet* skinnedSegmentSet;
    domSource* weightSource = nullptr;
    std::vector<domGeometry*> targetGeometries;
    std::vector<PSegmentSet*> targetSegmentSets;
    bool boundsValid = false;
    Vectormath::Aos::Point3 boundsMinimum{3.4028234663852886e38f, 3.4028234663852886e38f,
                                          3.4028234663852886e38f};
    Vectormath::Aos::Point3 boundsMaximum{-3.4028234663852886e38f, -3.4028234663852886e38f,
                                          -3.4028234663852886e38f};
};

// Converts a controller that has only a morph for its render node: 7 when the instance's "url" is
// no controller with a morph, else the failure of reading the targets or of the build.
PResult processMorphControllerInstance(PColladaLoader1_4& loader, PVisibleRenderNode* renderNode,
                                       domControllerInstance& instance);

// The modifiers of one reduction tree over n streams (levels of at most four inputs each).
uint32_t countMorphTreeModifiers(uint32_t n);
// Appends from modifier `next` on a tree blending n streams of that render and data type, every
// level's inputs fed by the level before; the first level's inputs stay network inputs, one per
// target in order, and the last modifier added is the root. 7 when no morph modifier fits.
PResult addMorphTree(PModifierNetwork& network, const PRenderType* renderType, uint32_t dataTypeId,
                     uint32_t n, uint32_t& next);
// The morph modifier of that many inputs for the types: one whose first input has the render type,
// else one untyped; null when none blends that data type.
const PModifier* findMorphModifier(const PRenderType* renderType, uint32_t dataTypeId, uint32_t inputs);

} // namespace Ruviv
