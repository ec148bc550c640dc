#pragma once

#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/older/DAEInputGroup.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PNode;
class PRenderDataSource;
class PRenderStream;
class PRenderType;
class PSegmentSet;
class PShaderInstance;
} // namespace Ruviv

namespace Ruviv::PCollada {

class DAESource;
class DAEVertices;

// Fills the stream with count elements of the source's first accessor, element k taken at index
// indices[k x indexStride] and of the render type; a source without a usable accessor (one to four
// floats or ints) leaves the stream empty. 6 for an index whose element lies outside its array.
PResult fillStreamFromSource(PRenderStream* stream, const DAESource* source, const PRenderType* renderType,
                             uint32_t count, const uint32_t* indices, uint32_t indexStride);

// One primitive element of a mesh: its inputs, its "p" lists of index tuples and, once built, its
// distinct corner tuples in first-met order and the corner list that draws them.
class DAESegment final : public DAEBase
{
public:
    enum Primitive : uint32_t {
        kLines = 0,
        kLinestrips = 1,
        kTriangles = 2,
        kTrifans = 3,
        kTristrips = 4,
        kPolygons = 5,
    };
    // The primitive of an element name; false for another name.
    static bool primitiveOf(const char* elementName, Primitive& primitive);

    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for a "material" that names nothing, a "p" list whose length is no multiple of the column
    // count or a number of "p" other than "count"; 7 for an element of another name; 13 without
    // memory.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    PResult readPrimitives(const TiXmlElement* element);
    // One flat normal per list, from its first three corners, read through a new last column; a
    // list of fewer corners, or whose corners lie outside the positions, gets (0, 0, 0).
    PResult addFaceNormals(PColladaLoader* loader);
    // Numbers the distinct corner tuples and lists the corners the primitive draws.
    PResult buildDistinctVertices();
    // A data source of one stream per entry and an index source over the corner list; null without
    // corners (the segment then draws nothing). 6 for an index that lies outside its array.
    PResult createRenderDataSource(PDatabase* database, uint32_t segmentIndex,
                                   PRenderDataSource*& source) const;

    DAEInputGroup inputs;
    Primitive primitive = kTriangles;
    // The object "material" names; not owned.
    DAEBase* material = nullptr;
    std::vector<std::vector<uint32_t>> lists;
    uint32_t distinctCount = 0;
    std::vector<uint32_t> corners;
    // distinctCount tuples of inputs.columnCount indices.
    std::vector<uint32_t> distinctTuples;
    // Per distinct vertex its index in the vertices entry's column; empty without that entry.
    std::vector<uint32_t> vertexIndexMap;
    // Per distinct vertex its index in the first "Normal" entry's column when that entry is not
    // from a "vertices"; else empty.
    std::vector<uint32_t> normalIndexMap;

private:
    // The corners a list of n tuples draws as this primitive.
    uint64_t cornersOf(uint64_t n) const;
};

// A "mesh": its sources and vertices (entered in the loader's table), its segments (owned) and the
// segment set made of them in the database.
class DAEMesh final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    ~DAEMesh() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // A mesh without primitive elements reads and makes nothing. 6 without "vertices", 7 for a
    // child that is no primitive, a segment's failure otherwise.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    uint32_t countPrimitives(const TiXmlElement* element) const;
    PResult readSources(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader);
    // Reads a segment and, when it draws corners, stores its data source in the next place of the
    // segment set.
    PResult readSegment(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader);
    // The node's box becomes the box of the set's streams of the render type: 1 for a null render
    // type, 17 without a segment set or points.
    PResult setNodeBounds(PNode* node, const PRenderType* renderType) const;
    // A new shader instance "defaultShaderInstance..." of built-in group 2 when textured, else 0,
    // whose "diffuse" is (0.75, 0.75, 0.75, 0.5). 13 when none could be made.
    PResult makeDefaultShaderInstance(PDatabase* database, PShaderInstance*& instance, bool textured) const;
    // The segment whose data source is in that place of the segment set; null past the places.
    DAESegment* segmentOfPlace(uint32_t place) const
    {
        return place < drawnSegments.size() ? drawnSegments[place] : nullptr;
    }

    PSegmentSet* segmentSet = nullptr;
    std::vector<DAESource*> sources;
    uint32_t primitiveCount = 0;
    std::vector<DAESegment*> segments;
    DAEVertices* vertices = nullptr;

private:
    // Per place of the segment set, its segment: segments that draw nothing take no place.
    std::vector<DAESegment*> drawnSegments;
};

} // namespace Ruviv::PCollada
