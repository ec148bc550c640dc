#pragma once

#include "base/PError.h"
#include "collada/dom/domPrimitives.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ruviv {

class PVertexIntAttributeTable;

// Visits the index lists ("p") of one primitive element, each list a run of corners of `stride`
// index values. Walk an element with walkPolygonLists.
class PPolygonVisitor
{
public:
    virtual ~PPolygonVisitor() = default;
    virtual PResult visitList(const domP& list) = 0;

    // The number of lists of the element being walked (1 for elements with a single list).
    uint32_t listCount = 1;
};

// How the corners of one list are drawn.
enum class PPolygonPattern {
    // Every corner as it is ("lines", "triangles").
    plain,
    // Line strips become line lists.
    lineStrip,
    // Fans around the first corner ("polygons", "trifans").
    fan,
    // Fans of the "vcount" polygons, one after the other.
    polylist,
    // Triangle strips joined into one by repeating the corners at each seam.
    strip,
};

template <typename T> constexpr PPolygonPattern polygonPatternOf();
template <> constexpr PPolygonPattern polygonPatternOf<domLines>()
{
    return PPolygonPattern::plain;
}
template <> constexpr PPolygonPattern polygonPatternOf<domTriangles>()
{
    return PPolygonPattern::plain;
}
template <> constexpr PPolygonPattern polygonPatternOf<domLinestrips>()
{
    return PPolygonPattern::lineStrip;
}
template <> constexpr PPolygonPattern polygonPatternOf<domPolygons>()
{
    return PPolygonPattern::fan;
}
template <> constexpr PPolygonPattern polygonPatternOf<domTrifans>()
{
    return PPolygonPattern::fan;
}
template <> constexpr PPolygonPattern polygonPatternOf<domPolylist>()
{
    return PPolygonPattern::polylist;
}
template <> constexpr PPolygonPattern polygonPatternOf<domTristrips>()
{
    return PPolygonPattern::strip;
}

// Walks the element's lists with the visitor: the single "p" of lines, triangles and polylists
// (nothing without one), or every "p" of the others in document order with the visitor's list
// count set first, stopping at the first result that is not 0. "ph" lists are never visited.
template <typename T> PResult walkPolygonLists(const T& element, PPolygonVisitor& visitor)
{
    if constexpr (requires { element.p.getCount(); }) {
        visitor.listCount = element.p.getCount();
        for (uint32_t i = 0; i < element.p.getCount(); ++i) {
            if (const domP* list = element.p.get(i)) {
                const PResult result = visitor.visitList(*list);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
        return PE_RESULT_NO_ERROR;
    } else {
        return element.p != nullptr ? visitor.visitList(*element.p) : PE_RESULT_NO_ERROR;
    }
}

// 6 with a message when the polylist's "vcount" claims more corners than its list holds, else 0.
PResult checkPolylistCorners(const domPolylist* element, uint64_t corners);
// The triangles of one "vcount" run (v - 2 for each v of at least 3).
uint64_t polylistTriangleCount(const domPolylist* element);

// Where the corners of an element find their positions: corner tuple t lies at the three floats from
// values[t[column] x accessorStride]. Without values (or when a corner's floats lie outside them) its
// polygons are fanned from their first corner.
struct PPolygonPositions
{
    const float* values = nullptr;
    size_t valueCount = 0;
    uint32_t accessorStride = 0;
    uint32_t column = 0;
};

// The triangles of a polygon of n corners (n > 3) at points (x y z each), as corner numbers below n,
// three a triangle, in the polygon's own winding: empty when the fan from corner 0 covers the polygon
// (it is convex in its plane, not flat, or too degenerate or large to clip), else the ears clipped in the
// polygon's plane, n - 2 triangles.
std::vector<uint32_t> clipPolygonEars(const float* points, uint32_t n);

// Counts the indices an element draws for a stride (at least 1).
class PPolygonIndexCounterBase : public PPolygonVisitor
{
public:
    explicit PPolygonIndexCounterBase(uint32_t stride) : stride(stride) {}
    PResult visitList(const domP& list) override;
    // The list's share of the total, given its corner count.
    virtual uint64_t countList(uint64_t corners) { return corners; }
    // The indices the element draws, which is what the getters write for it.
    virtual uint64_t getIndexCount() const { return total; }

    uint32_t largestCornerCount = 0;
    uint64_t total = 0;
    uint32_t stride;
    uint32_t listsVisited = 0;
};

template <typename T> class PPolygonIndexCounter final : public PPolygonIndexCounterBase
{
public:
    PPolygonIndexCounter(const T& element, uint32_t stride)
        : PPolygonIndexCounterBase(stride), element(element)
    {
    }

    PResult visitList(const domP& list) override;
    uint64_t countList(uint64_t corners) override;
    uint64_t getIndexCount() const override;

private:
    const T& element;
    // Strips: the lists with corners, which alone are joined.
    uint32_t joinedLists = 0;
};

// Where the getters write: a cursor that never passes the end.
struct PPolygonOutput
{
    uint32_t* cursor;
    uint32_t* end;
    // Appends the width values of one corner; false (nothing written) when they do not fit.
    bool put(const uint32_t* corner, uint32_t width);
};

// Writes corners of width values in the pattern of the element: shared by the index getter (one
// distinct number per corner) and the vertex getter (the corner's tuple). 6 for a polylist whose
// "vcount" claims more corners than the list has, or when the output is full.
class PPolygonEmitter
{
public:
    PPolygonEmitter(PPolygonPattern pattern, const domPolylist* polylist, PPolygonOutput output,
                    PPolygonPositions positions = {})
        : pattern(pattern), polylist(polylist), output(output), positions(positions)
    {
    }
    // tuples: the list's corners of tupleStride index values, where the polygons' positions come from.
    PResult emit(const uint32_t* corners, uint32_t width, uint32_t cornerCount,
                 const uint32_t* tuples = nullptr, uint32_t tupleStride = 0);
    const PPolygonOutput& getOutput() const { return output; }

private:
    bool put(const uint32_t* corners, uint32_t width, uint64_t i)
    {
        return output.put(corners + i * width, width);
    }
    // Writes the polygon of count corners from first: its clipped ears when it is concave, else the fan.
    bool putPolygon(const uint32_t* corners, uint32_t width, uint64_t first, uint32_t count,
                    const uint32_t* tuples, uint32_t tupleStride);

    PPolygonPattern pattern;
    const domPolylist* polylist;
    PPolygonOutput output;
    PPolygonPositions positions;
    // Strips: the last corner of the previous list with corners.
    std::vector<uint32_t> seamCorner;
    bool joined = false;
};

// The element itself for a polylist (its "vcount" shapes the corners), else null.
template <typename T> const domPolylist* polylistOf(const T& element)
{
    if constexpr (polygonPatternOf<T>() == PPolygonPattern::polylist) {
        return &element;
    } else {
        (void)element;
        return nullptr;
    }
}

// Writes, for each corner in drawing order, its distinct number from the vertex table, which one
// element's lists share.
class PPolygonIndexGetterBase : public PPolygonVisitor
{
public:
    PPolygonIndexGetterBase(uint32_t stride, uint32_t* output, uint32_t* outputEnd,
                            PVertexIntAttributeTable* table, PPolygonPattern pattern,
                            const domPolylist* polylist, PPolygonPositions positions = {})
        : stride(stride), table(table), emitter(pattern, polylist, {output, outputEnd}, positions)
    {
    }
    // 13 when the slots cannot be allocated or the table could not grow.
    PResult visitList(const domP& list) override;
    virtual PResult emitList(uint32_t list, uint32_t corners, const uint32_t* numbers);
    uint32_t* getCursor() const { return emitter.getOutput().cursor; }

    uint32_t listsVisited = 0;
    uint32_t stride;

private:
    PVertexIntAttributeTable* table;
    // The list being visited, for the positions of its corners.
    const uint32_t* tuples = nullptr;
    PPolygonEmitter emitter;
};

template <typename T> class PPolygonIndexGetter final : public PPolygonIndexGetterBase
{
public:
    PPolygonIndexGetter(const T& element, uint32_t stride, uint32_t* output, uint32_t* outputEnd,
                        PVertexIntAttributeTable* table, PPolygonPositions positions = {})
        : PPolygonIndexGetterBase(stride, output, outputEnd, table, polygonPatternOf<T>(),
                                  polylistOf(element), positions)
    {
    }
};

// Writes the tuple (stride values) of each corner in drawing order.
class PPolygonVertexGetterBase : public PPolygonVisitor
{
public:
    PPolygonVertexGetterBase(uint32_t stride, uint32_t* output, uint32_t* outputEnd, PPolygonPattern pattern,
                             const domPolylist* polylist, PPolygonPositions positions = {})
        : stride(stride), emitter(pattern, polylist, {output, outputEnd}, positions)
    {
    }
    PResult visitList(const domP& list) override;
    virtual PResult emitList(uint32_t list, uint32_t corners, const uint32_t* values);
    uint32_t* getCursor() const { return emitter.getOutput().cursor; }

    uint32_t stride;
    uint32_t listsVisited = 0;

private:
    PPolygonEmitter emitter;
};

template <typename T> class PPolygonVertexGetter final : public PPolygonVertexGetterBase
{
public:
    PPolygonVertexGetter(const T& element, uint32_t stride, uint32_t* output, uint32_t* outputEnd,
                         PPolygonPositions positions = {})
        : PPolygonVertexGetterBase(stride, output, outputEnd, polygonPatternOf<T>(), polylistOf(element),
                                   positions)
    {
    }
};

template <typename T> PResult PPolygonIndexCounter<T>::visitList(const domP& list)
{
    const uint64_t corners = list.getValues().size() / stride;
    if constexpr (polygonPatternOf<T>() == PPolygonPattern::polylist) {
        if (const PResult result = checkPolylistCorners(&element, corners); result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if constexpr (polygonPatternOf<T>() == PPolygonPattern::strip) {
        if (corners == 0) {
            return PE_RESULT_NO_ERROR;
        }
        ++joinedLists;
    }
    return PPolygonIndexCounterBase::visitList(list);
}

template <typename T> uint64_t PPolygonIndexCounter<T>::countList(uint64_t corners)
{
    switch (polygonPatternOf<T>()) {
    case PPolygonPattern::lineStrip:
        return corners >= 2 ? corners - 1 : 0;
    case PPolygonPattern::fan:
        return corners >= 3 ? corners - 2 : 0;
    case PPolygonPattern::polylist:
        return polylistTriangleCount(polylistOf(element));
    case PPolygonPattern::plain:
    case PPolygonPattern::strip:
        break;
    }
    return corners;
}

template <typename T> uint64_t PPolygonIndexCounter<T>::getIndexCount() const
{
    switch (polygonPatternOf<T>()) {
    case PPolygonPattern::lineStrip:
        return 2 * total;
    case PPolygonPattern::fan:
    case PPolygonPattern::polylist:
        return 3 * total;
    case PPolygonPattern::strip:
        return joinedLists == 0 ? 0 : total + 2 * (uint64_t{joinedLists} - 1);
    case PPolygonPattern::plain:
        break;
    }
    return total;
}

} // namespace Ruviv
