#pragma once

#include "base/PError.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PPolygonVisitors.h"

#include <cstdint>

namespace Ruviv {

class PRenderDataSource;
class PRenderStream;
class PRenderType;
class PSegmentSet;

// Visits the seven primitive lists of a mesh (walk with visitMeshPrimitives).
class PSegmentVisitor
{
public:
    virtual ~PSegmentVisitor() = default;
    virtual PResult visitTristrips(domTristrips& element) = 0;
    virtual PResult visitTrifans(domTrifans& element) = 0;
    virtual PResult visitTriangles(domTriangles& element) = 0;
    virtual PResult visitPolylist(domPolylist& element) = 0;
    virtual PResult visitPolygons(domPolygons& element) = 0;
    virtual PResult visitLinestrips(domLinestrips& element) = 0;
    virtual PResult visitLines(domLines& element) = 0;
};

// Visits every "lines" of the mesh, then every "linestrips", "polygons", "polylist",
// "triangles", "trifans" and "tristrips", each in document order; the first result that is not 0
// ends the walk and is returned.
PResult visitMeshPrimitives(domMesh& mesh, PSegmentVisitor& visitor);

// Counts the primitive elements of a mesh.
class PSegmentCounter final : public PSegmentVisitor
{
public:
    PResult visitTristrips(domTristrips&) override { return count(); }
    PResult visitTrifans(domTrifans&) override { return count(); }
    PResult visitTriangles(domTriangles&) override { return count(); }
    PResult visitPolylist(domPolylist&) override { return count(); }
    PResult visitPolygons(domPolygons&) override { return count(); }
    PResult visitLinestrips(domLinestrips&) override { return count(); }
    PResult visitLines(domLines&) override { return count(); }

    uint32_t segmentCount = 0;

private:
    PResult count()
    {
        ++segmentCount;
        return PE_RESULT_NO_ERROR;
    }
};

// The streams an input list makes (an input of a "vertices" counts that one's inputs, any other
// input one), its largest "offset" and the "offset" of the input of a "vertices" (the column the
// remap table reads; 0 when there is none). 9 when an offset is negative.
struct PPrimitiveInputLayout
{
    uint32_t streamCount = 0;
    uint32_t largestOffset = 0;
    uint32_t vertexColumn = 0;
};
PResult getPrimitiveInputLayout(const daeElementList<domInput>& inputs, PPrimitiveInputLayout& layout);
// The positions of a primitive's corners: the float array of the POSITION input of its VERTEX input's
// vertices, or no values when there is none with three parameters.
PPolygonPositions findPolygonPositions(const daeElementList<domInput>& inputs, uint32_t vertexColumn);

// The render type of an input: the registered type the source's "name" names (letter case
// ignored), else the type of the input's semantic; null when neither gives one.
const PRenderType* findInputRenderType(const domSource& source, const char* semantic);

// Fills one stream with vertexCount elements of paramCount floats: element i comes from the float
// array at (tuple value at row i, column offset) x accessorStride. 21 for a stream without data
// block; 6 for an element not wholly inside the array; the block's failure otherwise.
PResult fillRenderStream(PRenderStream* stream, const domFloat_Array& array, uint32_t paramCount,
                         const PRenderType* renderType, const uint32_t* tuples, uint32_t vertexCount, uint32_t offset,
                         uint32_t accessorStride, uint32_t tupleStride);

// Builds one render data source per primitive element into a segment set: indexed (distinct
// vertices and an index source) or one vertex per corner, with the inputs of an override
// "vertices" in place of the elements' own when given.
class PSegmentGetter final : public PSegmentVisitor
{
public:
    // An indexed getter joins the vertices whose values are all equal; with keepVertexColumn (the
    // mesh a skin weighs) only those that also come from the same "vertices" entry.
    PSegmentGetter(PSegmentSet* segmentSet, bool indexed, domVertices* vertexOverride,
                   bool keepVertexColumn = false)
        : segmentSet(segmentSet), indexed(indexed), vertexOverride(vertexOverride),
          keepVertexColumn(keepVertexColumn)
    {
    }

    PResult visitTristrips(domTristrips& element) override;
    PResult visitTrifans(domTrifans& element) override;
    PResult visitTriangles(domTriangles& element) override;
    PResult visitPolylist(domPolylist& element) override;
    PResult visitPolygons(domPolygons& element) override;
    PResult visitLinestrips(domLinestrips& element) override;
    PResult visitLines(domLines& element) override;

    // One segment from the element. The data source is deleted again when it fails.
    template <typename T> PResult processPrimitive(T& element, uint32_t primitive);
    // One stream per input (of the inputs of a "vertices" for an input of one), from the running
    // stream index on; the offset of an input without "offset" is defaultOffset.
    PResult processMeshInputsArray(const daeElementList<domInput>& inputs, PRenderDataSource* source,
                                   uint32_t& streamIndex, const uint32_t* tuples, uint32_t vertexCount,
                                   uint32_t tupleStride, uint32_t defaultOffset);

    uint32_t nextSegmentIndex = 0;

private:
    // The segment's tuples: the distinct ones (indexed) or one per corner.
    template <typename T>
    PResult buildTuples(T& element, PRenderDataSource* source, uint32_t primitive, uint32_t tupleStride,
                        uint32_t vertexColumn, uint32_t*& tuples, uint32_t& vertexCount);

    PSegmentSet* segmentSet;
    bool indexed;
    domVertices* vertexOverride;
    bool keepVertexColumn;
};

// Deletes the data source with the data blocks of its streams.
void destroyRenderDataSource(PRenderDataSource* source);
// Deletes the segment set with its data sources and their data blocks.
void destroySegmentSet(PSegmentSet* segmentSet);

} // namespace Ruviv
