#pragma once

#include "collada/dom/daeContent.h"

#include <vector>

namespace Ruviv {

class PSegmentSet;

// A geometry: its mesh (or spline).
class domGeometry final : public daeElement
{
    RUVIV_DAE_IDENTITY(Geometry)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(Mesh, mesh)
    RUVIV_DAE_SINGLE(Spline, spline)

public:
    using daeElement::daeElement;
    ~domGeometry() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domMesh* mesh = nullptr;
    domSpline* spline = nullptr;
    // The unindexed segment set the conversion built for the geometry; not owned.
    PSegmentSet* unindexedSegmentSet = nullptr;
};

// A mesh: its sources, its vertices and its primitives of each kind in document order.
class domMesh final : public daeElement
{
    RUVIV_DAE_IDENTITY(Mesh)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(Vertices, vertices)
    RUVIV_DAE_LIST(Source, source)
    RUVIV_DAE_LIST(Lines, lines)
    RUVIV_DAE_LIST(Linestrips, linestrips)
    RUVIV_DAE_LIST(Polygons, polygons)
    RUVIV_DAE_LIST(Polylist, polylist)
    RUVIV_DAE_LIST(Triangles, triangles)
    RUVIV_DAE_LIST(Trifans, trifans)
    RUVIV_DAE_LIST(Tristrips, tristrips)

public:
    using daeElement::daeElement;
    ~domMesh() override;

    daeElementList<domExtra> extra;
    domVertices* vertices = nullptr;
    daeElementList<domSource> source;
    daeElementList<domLines> lines;
    daeElementList<domLinestrips> linestrips;
    daeElementList<domPolygons> polygons;
    daeElementList<domPolylist> polylist;
    daeElementList<domTriangles> triangles;
    daeElementList<domTrifans> trifans;
    daeElementList<domTristrips> tristrips;
};

// A data source: one array and how to read it; its text names a surface parameter under a sampler.
class domSource final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(Source)
    RUVIV_DAE_SINGLE(Float_Array, floatArray)
    RUVIV_DAE_SINGLE(IDREF_Array, idrefArray)
    RUVIV_DAE_SINGLE(Name_Array, nameArray)
    RUVIV_DAE_SINGLE(CommonTechnique, techniqueCommon)
    RUVIV_DAE_LIST(Technique, technique)

public:
    using daeElementWithStringContent::daeElementWithStringContent;
    ~domSource() override;

    domFloat_Array* floatArray = nullptr;
    domIDREF_Array* idrefArray = nullptr;
    domName_Array* nameArray = nullptr;
    domCommonTechnique* techniqueCommon = nullptr;
    daeElementList<domTechnique> technique;
};

// An array of floats; "count" only reserves, the list holds the values parsed.
class domFloat_Array final : public daeElementWithDynamicContent<float>
{
    RUVIV_DAE_IDENTITY(Float_Array)

public:
    using daeElementWithDynamicContent::daeElementWithDynamicContent;
    ~domFloat_Array() override;
    void readAttributes(const char** attributes) override;
    uint64_t getExpectedCount() const override;

    daeIntAttribute count;
};

// The shape of both name arrays: at most "count" names, made as they arrive (none without "count").
class daeNameArray : public daeElement
{
public:
    using daeElement::daeElement;

    void readAttributes(const char** attributes) override;
    void appendContent(const char* text, size_t length) override;
    // Name i, null for a name short of "count" or past it.
    const char* getNameAt(uint32_t i) const { return i < names.size() ? names[i] : nullptr; }
    // The names that arrived (no more than "count").
    const std::vector<const char*>& getNames() const { return names; }

    daeIntAttribute count;

private:
    std::vector<const char*> names;
};

// Names of elements (texts, not links).
class domIDREF_Array final : public daeNameArray
{
    RUVIV_DAE_IDENTITY(IDREF_Array)

public:
    using daeNameArray::daeNameArray;
    ~domIDREF_Array() override;
};

// Names.
class domName_Array final : public daeNameArray
{
    RUVIV_DAE_IDENTITY(Name_Array)

public:
    using daeNameArray::daeNameArray;
    ~domName_Array() override;
};

// The common technique of a source, optics, light or material binding.
class domCommonTechnique final : public daeElement
{
    RUVIV_DAE_IDENTITY(CommonTechnique)
    RUVIV_DAE_SINGLE(Accessor, accessor)
    RUVIV_DAE_SINGLE(Perspective, perspective)
    RUVIV_DAE_SINGLE(Orthographic, orthographic)
    RUVIV_DAE_SINGLE(Ambient, ambient)
    RUVIV_DAE_SINGLE(Directional, directional)
    RUVIV_DAE_SINGLE(Point, point)
    RUVIV_DAE_SINGLE(Spot, spot)
    RUVIV_DAE_LIST(MaterialInstance, instanceMaterial)

public:
    using daeElement::daeElement;
    ~domCommonTechnique() override;

    domAccessor* accessor = nullptr;
    domPerspective* perspective = nullptr;
    domOrthographic* orthographic = nullptr;
    domAmbient* ambient = nullptr;
    domDirectional* directional = nullptr;
    domPoint* point = nullptr;
    domSpot* spot = nullptr;
    daeElementList<domMaterialInstance> instanceMaterial;
};

// How to read an array: "count" entries of "stride" values, named by the params.
class domAccessor final : public daeElement
{
    RUVIV_DAE_IDENTITY(Accessor)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Param, param)

public:
    using daeElement::daeElement;
    ~domAccessor() override;
    void readAttributes(const char** attributes) override;

    daeIntAttribute count;
    daeIntAttribute stride;
    bool hasSource = false;
    daeElementLink source;
    domAsset* asset = nullptr;
    daeElementList<domParam> param;
};

// A named, typed parameter of an accessor or a binding.
class domParam final : public daeElement
{
    RUVIV_DAE_IDENTITY(Param)

public:
    using daeElement::daeElement;
    ~domParam() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute semantic;
    daeStringAttribute type;
    daeStringAttribute ref;
};

// The vertices of a mesh: the inputs every vertex has.
class domVertices final : public daeElement
{
    RUVIV_DAE_IDENTITY(Vertices)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElement::daeElement;
    ~domVertices() override;

    daeElementList<domExtra> extra;
    daeElementList<domInput> input;
};

// One input of vertices, primitives, skins and samplers: its source, semantic, index column and set.
class domInput final : public daeElement
{
    RUVIV_DAE_IDENTITY(Input)

public:
    using daeElement::daeElement;
    ~domInput() override;
    void readAttributes(const char** attributes) override;

    daeIntAttribute offset;
    daeIntAttribute set;
    daeStringAttribute semantic;
    bool hasSource = false;
    daeElementLink source;
};

// A skin controller's body: the mesh it skins and its sources, joints and weights.
class domSkin final : public daeElement
{
    RUVIV_DAE_IDENTITY(Skin)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(BindShapeMatrix, bindShapeMatrix)
    RUVIV_DAE_LIST(Source, source)
    RUVIV_DAE_SINGLE(Joints, joints)
    RUVIV_DAE_SINGLE(VertexWeights, vertexWeights)

public:
    using daeElement::daeElement;
    ~domSkin() override;
    void readAttributes(const char** attributes) override;

    bool hasSource = false;
    daeElementLink sourceLink;
    daeElementList<domExtra> extra;
    domBindShapeMatrix* bindShapeMatrix = nullptr;
    daeElementList<domSource> source;
    domJoints* joints = nullptr;
    domVertexWeights* vertexWeights = nullptr;
};

// A morph controller's body: the base mesh, the method and the targets.
class domMorph final : public daeElement
{
    RUVIV_DAE_IDENTITY(Morph)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Source, source)
    RUVIV_DAE_SINGLE(Targets, targets)

public:
    using daeElement::daeElement;
    ~domMorph() override;
    void readAttributes(const char** attributes) override;

    bool hasSource = false;
    daeElementLink sourceLink;
    daeStringAttribute method;
    daeElementList<domExtra> extra;
    daeElementList<domSource> source;
    domTargets* targets = nullptr;
};

// The per-vertex influences of a skin: "count" vertices, the number of joints of each ("vcount")
// and their joint and weight index pairs ("v"). "count" sizes the "vcount" and the "vcount" total
// sizes the "v" before their values arrive.
class domVertexWeights final : public daeElement
{
    RUVIV_DAE_IDENTITY(VertexWeights)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Input, input)
    RUVIV_DAE_SINGLE(VCount, vcount)
    RUVIV_DAE_SINGLE(V, v)

public:
    using daeElement::daeElement;
    ~domVertexWeights() override;
    void readAttributes(const char** attributes) override;

    daeIntAttribute count;
    daeElementList<domExtra> extra;
    daeElementList<domInput> input;
    domVCount* vcount = nullptr;
    domV* v = nullptr;
};

// The joint and weight index pairs of a skin's vertex weights.
class domV final : public daeElementWithDynamicContent<uint32_t>
{
    RUVIV_DAE_IDENTITY(V)

public:
    using daeElementWithDynamicContent::daeElementWithDynamicContent;
    ~domV() override;
    // Twice the sum of the parent vertex weights' "vcount" values.
    uint64_t getExpectedCount() const override;
};

} // namespace Ruviv
