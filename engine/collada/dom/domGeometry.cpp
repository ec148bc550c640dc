/*
 * Reads the attributes of the geometry, source, skin and morph elements and works out how many
 * values their arrays should hold. Each readAttributes override takes its own attributes, then
 * hands the same list to its base class. The counts matter later: a name array stops at its
 * "count", and a skin's index pairs are sized from the parent's vcount, so attributes must be read
 * before content arrives.
 */
#include "collada/dom/domGeometry.h"

#include "collada/dom/domPrimitives.h"

namespace Ruviv {

// Defaulted here rather than in the header, so a class that declares its destructor there needs a
// matching line in a source file to link.
domGeometry::~domGeometry() = default;
domMesh::~domMesh() = default;
domSource::~domSource() = default;
domFloat_Array::~domFloat_Array() = default;
domIDREF_Array::~domIDREF_Array() = default;
domName_Array::~domName_Array() = default;
domCommonTechnique::~domCommonTechnique() = default;
domAccessor::~domAccessor() = default;
domParam::~domParam() = default;
domVertices::~domVertices() = default;
domInput::~domInput() = default;
domSkin::~domSkin() = default;
domMorph::~domMorph() = default;
domVertexWeights::~domVertexWeights() = default;
domV::~domV() = default;

void domFloat_Array::readAttributes(const char** attributes)
{
    readIntAttribute(attributes, "count", 0, count);
    daeElementWithDynamicContent::readAttributes(attributes);
}

// A zero or negative count gives 0. Without the test, -1 would convert to 18446744073709551615.
uint64_t domFloat_Array::getExpectedCount() const
{
    return count.value > 0 ? static_cast<uint64_t>(count.value) : 0;
}

void daeNameArray::readAttributes(const char** attributes)
{
    readIntAttribute(attributes, "count", 0, count);
    daeElement::readAttributes(attributes);
}

void daeNameArray::appendContent(const char* text, size_t length)
{
    if (count.value <= 0) {
        return;
    }
    // "count" is the file's claim: names are made as they arrive, no more than it allows.
    const uint64_t limit = static_cast<uint64_t>(count.value);
    // Capacity is 0 only until the first reserve, so later pieces of text skip this. The reserve
    // is capped, so a huge "count" cannot claim its memory up front, while the parse below still
    // gets the full limit.
    if (names.capacity() == 0) {
        names.reserve(limit < kMaxReservedValues ? limit : kMaxReservedValues);
    }
    parseValueList<daeNameKind>(this, text, length, names, limit);
}

void domAccessor::readAttributes(const char** attributes)
{
    readIntAttribute(attributes, "count", 0, count);
    readIntAttribute(attributes, "stride", 1, stride);
    readLinkAttribute(this, hasSource, source, "source", attributes);
    daeElement::readAttributes(attributes);
}

void domParam::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "semantic", "", semantic);
    readStringAttribute(attributes, "type", "", type);
    readStringAttribute(attributes, "ref", "", ref);
    daeElement::readAttributes(attributes);
}

void domInput::readAttributes(const char** attributes)
{
    readIntAttribute(attributes, "offset", 0, offset);
    // The fallback of -1 keeps a missing "set" distinct from an explicit set 0.
    readIntAttribute(attributes, "set", -1, set);
    readStringAttribute(attributes, "semantic", "", semantic);
    readLinkAttribute(this, hasSource, source, "source", attributes);
    daeElement::readAttributes(attributes);
}

void domSkin::readAttributes(const char** attributes)
{
    // The attribute goes into sourceLink because source is the list of child source elements.
    readLinkAttribute(this, hasSource, sourceLink, "source", attributes);
    daeElement::readAttributes(attributes);
}

void domMorph::readAttributes(const char** attributes)
{
    readLinkAttribute(this, hasSource, sourceLink, "source", attributes);
    readStringAttribute(attributes, "method", "", method);
    daeElement::readAttributes(attributes);
}

void domVertexWeights::readAttributes(const char** attributes)
{
    readIntAttribute(attributes, "count", 0, count);
    daeElement::readAttributes(attributes);
}

// Vcounts of 2, 3 and 1 total 6, so 12 indices are expected. The result is 0 under another kind of
// parent, or while the parent has no vcount yet.
uint64_t domV::getExpectedCount() const
{
    const domVertexWeights* weights = daeCast<domVertexWeights>(getParent());
    if (weights == nullptr || weights->vcount == nullptr) {
        return 0;
    }
    // Widened before doubling, so the product is computed in 64 bits.
    return 2 * static_cast<uint64_t>(weights->vcount->total);
}

} // namespace Ruviv
