/*
 * Works out how many index values a primitive's content should hold, so that the lists can be
 * reserved before they fill. An index list asks its parent for the primitive count and derives the
 * stride from the parent's inputs; for a polylist it also uses the sum of the corner counts. The
 * answers therefore depend on document order: inputs and vcount must already be attached and read
 * when the index list asks.
 */
#include "collada/dom/domPrimitives.h"

#include "base/PMemory.h"
#include "collada/dom/domGeometry.h"

namespace Ruviv {

namespace {

// Treats a negative count or offset as 0, since a plain cast to unsigned would make it huge.
uint64_t nonNegative(int32_t value)
{
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}

// Values per corner of a primitive: the largest input offset plus one, a negative offset counting
// as 0, so never 0.
uint64_t strideOf(const daeElement* primitive)
{
    uint64_t stride = 1;
    for (const daeElement* child = primitive->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (const domInput* input = daeCast<domInput>(child)) {
            // Widened to 64 bits before adding one, so the largest int32_t offset cannot overflow.
            // Inputs at offsets 0, 1 and 1 give a stride of 2, because a shared offset adds no
            // column.
            const uint64_t columns = nonNegative(input->offset.value) + 1;
            stride = columns > stride ? columns : stride;
        }
    }
    return stride;
}

} // namespace

daeElementPolygon::~daeElementPolygon()
{
    PMemory::freeAligned(remapTable);
}

void daeElementPolygon::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "material", "", material);
    readIntAttribute(attributes, "count", 0, count);
    daeElement::readAttributes(attributes);
}

domLines::~domLines() = default;
domLinestrips::~domLinestrips() = default;
domPolygons::~domPolygons() = default;
domPolylist::~domPolylist() = default;
domTriangles::~domTriangles() = default;
domTrifans::~domTrifans() = default;
domTristrips::~domTristrips() = default;
domP::~domP() = default;
domVCount::~domVCount() = default;
domH::~domH() = default;
domPH::~domPH() = default;

uint64_t domP::getExpectedCount() const
{
    const daeElement* parent = getParent();
    if (parent == nullptr) {
        return 0;
    }
    // The parent's type id selects the static_cast in each case, so a new case must match the
    // class it casts to. A parent such as domPH falls to the default and yields 0.
    const uint64_t stride = strideOf(parent);
    switch (parent->getTypeId()) {
    case daeTypeLines:
        return nonNegative(static_cast<const domLines*>(parent)->count.value) * 2 * stride;
    case daeTypeLinestrips:
    case daeTypeTrifans:
    case daeTypeTristrips:
        return nonNegative(static_cast<const daeElementPolygon*>(parent)->count.value) * stride;
    case daeTypeTriangles:
        // Three corners per triangle: count 2 with stride 3 expects 18 values.
        return nonNegative(static_cast<const domTriangles*>(parent)->count.value) * 3 * stride;
    case daeTypePolylist: {
        const domVCount* vcount = static_cast<const domPolylist*>(parent)->vcount;
        // Corner counts 4, 3 and 4 sum to 11, so stride 2 expects 22 values. The total is 0 until
        // vcount has completed.
        return vcount != nullptr ? vcount->total * stride : 0;
    }
    case daeTypePolygons:
        // Takes the values already held, rounded down to whole corners: 7 values at stride 3 give
        // 6. The division relies on the stride being at least 1.
        return getValues().size() / stride * stride;
    default:
        return 0;
    }
}

uint64_t domVCount::getExpectedCount() const
{
    if (const domVertexWeights* weights = daeCast<domVertexWeights>(getParent())) {
        return nonNegative(weights->count.value);
    }
    if (const domPolylist* polylist = daeCast<domPolylist>(getParent())) {
        return nonNegative(polylist->count.value);
    }
    return 0;
}

void domVCount::contentComplete()
{
    // Starts afresh so that a second call does not add to the earlier sum.
    total = 0;
    for (uint32_t value : getValues()) {
        total += value;
    }
}

} // namespace Ruviv
