#pragma once

#include "collada/dom/daeContent.h"

namespace Ruviv {

class PRenderDataSource;

// Base of the seven primitive elements: material symbol, primitive count and what the geometry and
// skin conversions leave on them.
class daeElementPolygon : public daeElement
{
public:
    using daeElement::daeElement;
    // Frees the remap table.
    ~daeElementPolygon() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute material;
    daeIntAttribute count;
    // The conversion's distinct vertices: how many, and for each the "vertices" entry it came from
    // (a block of PMemory::allocate the element frees).
    uint32_t distinctVertexCount = 0;
    uint32_t* remapTable = nullptr;
    // The data source a rigid skin built for this primitive; not owned.
    PRenderDataSource* skinnedDataSource = nullptr;
};

class domLines final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Lines)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(P, p)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domLines() override;

    daeElementList<domExtra> extra;
    domP* p = nullptr;
    daeElementList<domInput> input;
};

class domLinestrips final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Linestrips)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(P, p)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domLinestrips() override;

    daeElementList<domExtra> extra;
    daeElementList<domP> p;
    daeElementList<domInput> input;
};

class domPolygons final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Polygons)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(P, p)
    RUVIV_DAE_LIST(PH, ph)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domPolygons() override;

    daeElementList<domExtra> extra;
    daeElementList<domP> p;
    daeElementList<domPH> ph;
    daeElementList<domInput> input;
};

class domPolylist final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Polylist)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(P, p)
    RUVIV_DAE_LIST(Input, input)
    RUVIV_DAE_SINGLE(VCount, vcount)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domPolylist() override;

    daeElementList<domExtra> extra;
    domP* p = nullptr;
    daeElementList<domInput> input;
    domVCount* vcount = nullptr;
};

class domTriangles final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Triangles)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(P, p)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domTriangles() override;

    daeElementList<domExtra> extra;
    domP* p = nullptr;
    daeElementList<domInput> input;
};

class domTrifans final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Trifans)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(P, p)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domTrifans() override;

    daeElementList<domExtra> extra;
    daeElementList<domP> p;
    daeElementList<domInput> input;
};

class domTristrips final : public daeElementPolygon
{
    RUVIV_DAE_IDENTITY(Tristrips)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(P, p)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElementPolygon::daeElementPolygon;
    ~domTristrips() override;

    daeElementList<domExtra> extra;
    daeElementList<domP> p;
    daeElementList<domInput> input;
};

// An index list of a primitive, reserved by what its primitive expects.
class domP final : public daeElementWithDynamicContent<uint32_t>
{
    RUVIV_DAE_IDENTITY(P)

public:
    using daeElementWithDynamicContent::daeElementWithDynamicContent;
    ~domP() override;
    uint64_t getExpectedCount() const override;
};

// Corner counts of a polylist or influence counts of vertex weights, with their sum.
class domVCount final : public daeElementWithDynamicContent<uint32_t>
{
    RUVIV_DAE_IDENTITY(VCount)

public:
    using daeElementWithDynamicContent::daeElementWithDynamicContent;
    ~domVCount() override;
    // "count" of the parent polylist or vertex weights.
    uint64_t getExpectedCount() const override;
    // Sums the values, wrapping in 32 bits.
    void contentComplete() override;

    uint32_t total = 0;
};

// A hole of a polygon with holes; its indices are not kept.
class domH final : public daeElement
{
    RUVIV_DAE_IDENTITY(H)

public:
    using daeElement::daeElement;
    ~domH() override;
};

// A polygon with holes.
class domPH final : public daeElement
{
    RUVIV_DAE_IDENTITY(PH)
    RUVIV_DAE_SINGLE(P, p)
    RUVIV_DAE_LIST(H, h)

public:
    using daeElement::daeElement;
    ~domPH() override;

    domP* p = nullptr;
    daeElementList<domH> h;
};

} // namespace Ruviv
