/*
 * Reads an older COLLADA mesh and turns its primitive elements into indexed render data in a
 * segment set. DAEMesh::read handles the sources first, then the vertices element, then one
 * DAESegment per primitive, since later stages refer to objects registered by earlier ones. A
 * segment parses its index lists, adds flat normals if its shader wants them, and folds equal
 * index tuples into distinct vertices with a corner list. createRenderDataSource then writes the
 * corners as indices and fills one stream per input from the distinct tuples. Segments with no
 * corners are kept by the mesh but get no place in the set.
 */
#include "collada/older/DAEMesh.h"

#include "collada/import14/PSegmentVisitors.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/loader/PVertexAttributeTable.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAESource.h"
#include "collada/older/DAETextParsers.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <cstring>
#include <memory>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAESegment::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEMesh::classDescriptor(&DAEBase::classDescriptor);

namespace {

// The order must follow DAESegment::Primitive, because primitiveOf casts the position found here
// to that enum. countPrimitives walks the same table.
constexpr const char* kPrimitiveNames[] = {"lines",   "linestrips", "triangles",
                                           "trifans", "tristrips",  "polygons"};
// Corner lists from this length on are drawn with 32-bit indices.
constexpr uint32_t kWideIndexCornerCount = 65535;
// fillStreamFromSource finds its data type by adding the component count less one to the
// one-component type, so three floats select kDataTypeFloat + 2. A count above this limit would
// run past the four types.
constexpr uint32_t kMaxParameterCount = 4;

// The smallest number of corners a list needs to draw one primitive.
uint64_t usableCorners(DAESegment::Primitive primitive)
{
    return primitive == DAESegment::kLines || primitive == DAESegment::kLinestrips ? 2 : 3;
}

// Fills stream e of the source with the values of its entry's accessor at each distinct tuple's
// index; an entry without a usable accessor leaves its stream empty.
PResult fillStream(PRenderStream* stream, const DAEInputGroup::Entry& entry, const DAESegment& segment)
{
    // The columns of one vertex lie side by side, so column 1 of 3 is read at 1, 4, 7 and so on.
    // The null pointer goes with a count of zero and is not read.
    const uint32_t* first =
        segment.distinctTuples.empty() ? nullptr : segment.distinctTuples.data() + entry.column;
    return fillStreamFromSource(stream, entry.source, entry.renderType, segment.distinctCount, first,
                                segment.inputs.columnCount);
}

// True when the material's shader reads normals the inputs do not give.
bool needsFaceNormals(const DAEBase* material, const DAEInputGroup& inputs)
{
    // The shader's stream inputs decide, so the material must have its shader instance by now;
    // without one no normals are asked for.
    if (material == nullptr || !material->isA(&DAEMaterial::classDescriptor) ||
        inputs.findEntry(&PRenderType::normal) >= 0) {
        return false;
    }
    const PShaderInstance* instance = static_cast<const DAEMaterial*>(material)->shaderInstance;
    const PShaderGroup* group = instance != nullptr ? instance->getShaderGroup() : nullptr;
    for (uint32_t i = 0; group != nullptr && i < group->getStreamInputCount(); ++i) {
        if (group->getStreamInput(i)->renderType == &PRenderType::normal) {
            return true;
        }
    }
    return false;
}

} // namespace

PResult fillStreamFromSource(PRenderStream* stream, const DAESource* source, const PRenderType* renderType,
                             uint32_t count, const uint32_t* indices, uint32_t indexStride)
{
    const DAEAccessor* accessor = source != nullptr ? source->getAccessor(0) : nullptr;
    const DAEArray* array = accessor != nullptr ? accessor->array : nullptr;
    const uint32_t parameters = accessor != nullptr ? accessor->getParameterCount() : 0;
    // A source that cannot feed a stream is no error: the stream is left as it is and loading goes
    // on. Usable means a first accessor with one to four parameters over a float or int array.
    if (stream == nullptr || renderType == nullptr || array == nullptr || parameters == 0 ||
        parameters > kMaxParameterCount ||
        (array->getKind() != DAEArray::kFloat && array->getKind() != DAEArray::kInt)) {
        return PE_RESULT_NO_ERROR;
    }
    const bool floats = array->getKind() == DAEArray::kFloat;
    const PDataType* dataType = getRenderDataType((floats ? kDataTypeFloat : kDataTypeInt) + parameters - 1);
    PDataBlock* block = stream->getDataBlock();
    if (block == nullptr || block->initSingleStream(count, dataType, renderType) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    uint8_t* out = block->getData();
    if (out == nullptr) {
        return count == 0 ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
    }
    // A stride of 0 means tightly packed values. With a stride of 4 and 3 parameters, index 2
    // reads values 8 to 10, and the fourth value of each group is skipped.
    const uint32_t step = accessor->stride != 0 ? accessor->stride : parameters;
    const void* values = floats ? static_cast<const void*>(array->getFloats()) : array->getInts();
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = indices[uint64_t{k} * indexStride];
        const uint64_t first = uint64_t{index} * step;
        // The sum is 64 bits wide, so a huge index cannot wrap round and pass the test. Index 5
        // with a step of 3 and 3 parameters needs 18 values in the array. A negative index in the
        // document arrives as a large unsigned number and fails here too.
        if (first + parameters > array->getCount()) {
            colladaPrintf("Ruviv::PCollada::DAESegment: index %u lies outside its array of %u values\n",
                          index, array->getCount());
            return PE_RESULT_CORRUPT_DATA;
        }
        std::memcpy(out + uint64_t{k} * parameters * 4, static_cast<const uint8_t*>(values) + first * 4,
                    size_t{parameters} * 4);
    }
    return PE_RESULT_NO_ERROR;
}

bool DAESegment::primitiveOf(const char* elementName, Primitive& primitive)
{
    // primitive is left untouched when no name matches, so callers must test the return value.
    for (uint32_t i = 0; i < 6; ++i) {
        if (std::strcmp(elementName, kPrimitiveNames[i]) == 0) {
            primitive = static_cast<Primitive>(i);
            return true;
        }
    }
    return false;
}

PResult DAESegment::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (const char* reference = element->Attribute("material")) {
        material = resolveReference(loader, reference);
        if (material == nullptr) {
            colladaPrintf("Ruviv::PCollada::DAESegment: no material \"%s\"\n", reference);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    // The steps depend on each other: readPrimitives checks its lists against the column count
    // found here, addFaceNormals appends a column to the parsed lists, and buildDistinctVertices
    // must come last so that corners with different face normals stay separate vertices.
    result = inputs.readInputs(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readPrimitives(element);
    }
    if (result == PE_RESULT_NO_ERROR && needsFaceNormals(material, inputs)) {
        result = addFaceNormals(loader);
    }
    return result != PE_RESULT_NO_ERROR ? result : buildDistinctVertices();
}

PResult DAESegment::readPrimitives(const TiXmlElement* element)
{
    if (!primitiveOf(element->Value(), primitive)) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const char* countText = element->Attribute("count");
    const uint64_t count = countText != nullptr ? std::strtoul(countText, nullptr, 10) : 0;
    const uint64_t lines = countChildElements(element, "p");
    if (count != lines) {
        colladaPrintf("Ruviv::PCollada::DAESegment: a count of %llu with %llu lists\n",
                      static_cast<unsigned long long>(count), static_cast<unsigned long long>(lines));
        return PE_RESULT_CORRUPT_DATA;
    }
    lists.reserve(lines);
    for (const TiXmlElement* child = element->FirstChildElement("p"); child != nullptr;
         child = child->NextSiblingElement("p")) {
        const char* text = getElementText(child);
        const uint32_t values = countTokens(text);
        // An empty list is kept and draws nothing. Otherwise each corner needs one index per
        // column: with 3 columns, 9 values make 3 corners and 10 are refused.
        if (values != 0 && (inputs.columnCount == 0 || values % inputs.columnCount != 0)) {
            return PE_RESULT_CORRUPT_DATA;
        }
        std::vector<uint32_t>& list = lists.emplace_back(values);
        parseInts(reinterpret_cast<int32_t*>(list.data()), text, values);
    }
    return PE_RESULT_NO_ERROR;
}

// Gives each list one flat normal, taken from its first three corners, through a source of its own
// and an extra index column.
PResult DAESegment::addFaceNormals(PColladaLoader* loader)
{
    const int32_t position = inputs.findEntry(&PRenderType::vertex);
    const DAEAccessor* positions = position >= 0 && inputs.entries[position].source != nullptr
                                       ? inputs.entries[position].source->getAccessor(0)
                                       : nullptr;
    const DAEArray* points = positions != nullptr ? positions->array : nullptr;
    if (points == nullptr || points->getKind() != DAEArray::kFloat) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t columns = inputs.columnCount;
    const uint32_t column = inputs.entries[position].column;
    // Lists that give no usable face keep this zero normal, so normal l still belongs to list l.
    std::vector<float> normals(lists.size() * 3, 0.0f);
    for (size_t l = 0; l < lists.size(); ++l) {
        const std::vector<uint32_t>& list = lists[l];
        if (columns == 0 || list.size() / columns < 3) {
            continue;
        }
        Vectormath::Aos::Vector3 corner[3];
        bool inside = true;
        for (uint32_t k = 0; k < 3 && inside; ++k) {
            const uint64_t first = uint64_t{list[uint64_t{k} * columns + column]} * 3;
            inside = first + 3 <= points->getCount();
            if (inside) {
                const float* p = points->getFloats() + first;
                corner[k] = Vectormath::Aos::Vector3(p[0], p[1], p[2]);
            }
        }
        // In right-handed coordinates, corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1): the
        // normal points to the side from which the corners run counterclockwise.
        const Vectormath::Aos::Vector3 across =
            inside ? Vectormath::Aos::cross(corner[1] - corner[0], corner[2] - corner[0])
                   : Vectormath::Aos::Vector3(0.0f);
        const float length = Vectormath::Aos::length(across);
        // Three corners on one line give length 0, and dividing by it would put NaNs in the
        // stream.
        if (length > 0.0f) {
            normals[l * 3] = across.getX() / length;
            normals[l * 3 + 1] = across.getY() / length;
            normals[l * 3 + 2] = across.getZ() / length;
        }
    }
    auto* array = new DAEFloatArray;
    auto* accessor = new DAEAccessor;
    auto* source = new DAESource;
    if (array == nullptr || accessor == nullptr || source == nullptr) {
        delete array;
        delete accessor;
        delete source;
        return PE_RESULT_OUT_OF_MEMORY;
    }
    array->setFloats(std::move(normals));
    // The source takes over the array, and the source and accessor are registered with the loader
    // below; the segment refers to them through its new input entry.
    source->adoptArray(array);
    accessor->array = array;
    accessor->count = static_cast<uint32_t>(lists.size());
    // Stride 3 and three parameters make fillStreamFromSource read index l at floats 3l to 3l + 2,
    // which is how the normals were laid out above.
    accessor->stride = 3;
    for (int i = 0; i < 3; ++i) {
        accessor->addParameter(new DAEParameter);
    }
    source->addAccessor(accessor);
    (void)loader->addDAEBaseObject(accessor);
    (void)loader->addDAEBaseObject(source);
    DAEInputGroup::Entry entry;
    entry.source = source;
    entry.renderType = &PRenderType::normal;
    // columns still holds the count from before this call, and the loop below relies on that to
    // walk the old, narrower lists.
    inputs.addColumn(entry);
    // Every corner of list l reads normal l.
    for (size_t l = 0; l < lists.size(); ++l) {
        // For list 1 with 2 old columns, 4 7 5 8 6 9 becomes 4 7 1 5 8 1 6 9 1.
        std::vector<uint32_t> widened;
        widened.reserve(lists[l].size() / columns * (columns + 1));
        for (size_t at = 0; at < lists[l].size(); at += columns) {
            widened.insert(widened.end(), lists[l].begin() + static_cast<std::ptrdiff_t>(at),
                           lists[l].begin() + static_cast<std::ptrdiff_t>(at + columns));
            widened.push_back(static_cast<uint32_t>(l));
        }
        lists[l] = std::move(widened);
    }
    return PE_RESULT_NO_ERROR;
}

// Tells how many corners n listed ones expand to, and must agree with what the switch in
// buildDistinctVertices emits. For n = 7 that is 6 for lines, 12 for linestrips, 6 for triangles,
// 7 for tristrips, and 15 for fans and polygons.
uint64_t DAESegment::cornersOf(uint64_t n) const
{
    // This also keeps the unsigned n - 1 and n - 2 below from wrapping.
    if (n < usableCorners(primitive)) {
        return 0;
    }
    switch (primitive) {
    case kLines:
        return n / 2 * 2;
    case kLinestrips:
        return 2 * (n - 1);
    case kTriangles:
        return n / 3 * 3;
    case kTristrips:
        return n;
    default:
        return 3 * (n - 2);
    }
}

PResult DAESegment::buildDistinctVertices()
{
    const uint32_t columns = inputs.columnCount;
    uint64_t cornerCount = 0;
    uint64_t strips = 0;
    for (const std::vector<uint32_t>& list : lists) {
        const uint64_t n = columns != 0 ? list.size() / columns : 0;
        cornerCount += cornersOf(n);
        strips += cornersOf(n) != 0 ? 1 : 0;
    }
    // Strips after the first are joined to the one before by two repeated corners.
    cornerCount += primitive == kTristrips && strips > 1 ? 2 * (strips - 1) : 0;
    // createRenderDataSource casts the corner count to 32 bits, so a larger one is refused here,
    // before anything is reserved.
    if (cornerCount > UINT32_MAX) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // Reset before the early return, so a segment with nothing to draw has no corners and no
    // distinct vertices. createRenderDataSource takes the empty list as nothing to make.
    corners.clear();
    corners.reserve(cornerCount);
    distinctCount = 0;
    if (cornerCount == 0) {
        return PE_RESULT_NO_ERROR;
    }
    std::unique_ptr<PVertexIntAttributeTable> table(new PVertexIntAttributeTable(columns));
    if (table == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::vector<uint32_t> d;
    for (const std::vector<uint32_t>& list : lists) {
        const uint32_t n = static_cast<uint32_t>(list.size() / columns);
        if (cornersOf(n) == 0) {
            continue;
        }
        d.resize(n);
        for (uint32_t j = 0; j < n; ++j) {
            // The whole tuple is the key, one index per column, so a position used with two
            // different normals becomes two vertices.
            d[j] = table->addVertex(list.data() + uint64_t{j} * columns);
        }
        switch (primitive) {
        case kLines:
            // An odd last corner is dropped.
            corners.insert(corners.end(), d.begin(), d.begin() + n / 2 * 2);
            break;
        case kLinestrips:
            for (uint32_t j = 0; j + 1 < n; ++j) {
                // Corners a b c become the lines a b and b c.
                corners.insert(corners.end(), {d[j], d[j + 1]});
            }
            break;
        case kTriangles:
            corners.insert(corners.end(), d.begin(), d.begin() + n / 3 * 3);
            break;
        case kTristrips:
            // Strips 0 1 2 3 and 4 5 6 7 become 0 1 2 3 3 4 4 5 6 7; the triangles across the join
            // repeat a corner, cover no area and draw nothing.
            if (!corners.empty()) {
                corners.insert(corners.end(), {corners.back(), d[0]});
            }
            corners.insert(corners.end(), d.begin(), d.end());
            break;
        default:
            for (uint32_t j = 0; j + 2 < n; ++j) {
                // Four corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3. For polygons this
                // split is exact when they are convex.
                corners.insert(corners.end(), {d[0], d[j + 1], d[j + 2]});
            }
            break;
        }
    }
    if (table->hasFailed()) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    distinctCount = table->getDistinctCount();
    distinctTuples.assign(uint64_t{distinctCount} * columns, 0);
    // vertexIndexMap records, for each distinct vertex, the index it has in the vertices column,
    // which leads from a render vertex back to the document's.
    if (inputs.verticesEntry >= 0) {
        vertexIndexMap.assign(distinctCount, 0);
        table->writeVertices(distinctTuples.data(), inputs.entries[inputs.verticesEntry].column,
                             vertexIndexMap.data());
    } else {
        table->writeVertices(distinctTuples.data());
    }
    const int32_t normal = inputs.findEntry(&PRenderType::normal);
    if (normal >= 0 && !inputs.entries[normal].fromVertices) {
        normalIndexMap.assign(distinctCount, 0);
        (void)table->getColumn(inputs.entries[normal].column, normalIndexMap.data());
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAESegment::createRenderDataSource(PDatabase* database, uint32_t segmentIndex,
                                           PRenderDataSource*& source) const
{
    source = nullptr;
    // A null source with no error tells the caller that the segment has nothing to draw.
    if (corners.empty()) {
        return PE_RESULT_NO_ERROR;
    }
    PRenderDataSource* made = nullptr;
    PResult result = database->createObject(PUniqueName(database, "source%u", segmentIndex).c_str(), made);
    if (made == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    result = made->setStreamCount(static_cast<uint32_t>(inputs.entries.size()), false);
    PRenderIndexSource* indexSource = nullptr;
    if (result == PE_RESULT_NO_ERROR) {
        result = database->createObject(PUniqueName(database, "indexSource").c_str(), indexSource);
        result = indexSource == nullptr && result == PE_RESULT_NO_ERROR ? PE_RESULT_OUT_OF_MEMORY : result;
    }
    const auto cornerCount = static_cast<uint32_t>(corners.size());
    const bool wide = cornerCount >= kWideIndexCornerCount;
    if (result == PE_RESULT_NO_ERROR) {
        made->setIndexSource(indexSource);
        // The kind follows the expansion done in buildDistinctVertices: linestrips are already
        // separate lines, and fans and polygons separate triangles, so only tristrips keep a strip
        // kind.
        const uint32_t drawn = primitive == kLines || primitive == kLinestrips ? kPrimitiveLines
                               : primitive == kTristrips                       ? kPrimitiveTriangleStrip
                                                                               : kPrimitiveTriangles;
        result = indexSource->setIndexFormat(getRenderDataType(wide ? kDataTypeUint : kDataTypeUshort),
                                             cornerCount, drawn);
    }
    if (result == PE_RESULT_NO_ERROR) {
        if (wide) {
            std::memcpy(indexSource->getIndices(), corners.data(), size_t{cornerCount} * sizeof(uint32_t));
        } else {
            auto* narrow = static_cast<uint16_t*>(indexSource->getIndices());
            for (uint32_t i = 0; i < cornerCount; ++i) {
                narrow[i] = static_cast<uint16_t>(corners[i]);
            }
        }
    }
    for (uint32_t e = 0; e < inputs.entries.size() && result == PE_RESULT_NO_ERROR; ++e) {
        result = fillStream(made->getStream(e), inputs.entries[e], *this);
    }
    // On failure the partly filled source is destroyed and the output stays null.
    if (result != PE_RESULT_NO_ERROR) {
        destroyRenderDataSource(made);
        return result;
    }
    source = made;
    return PE_RESULT_NO_ERROR;
}

DAEMesh::~DAEMesh()
{
    // Sources and vertices were registered with the loader and are not deleted here.
    for (DAESegment* segment : segments) {
        delete segment;
    }
}

uint32_t DAEMesh::countPrimitives(const TiXmlElement* element) const
{
    uint32_t count = 0;
    for (const char* name : kPrimitiveNames) {
        count += countChildElements(element, name);
    }
    return count;
}

PResult DAEMesh::readSources(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    for (const TiXmlElement* child = element->FirstChildElement("source"); child != nullptr;
         child = child->NextSiblingElement("source")) {
        auto* source = new DAESource;
        if (source == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        const PResult result = source->read(child, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            delete source;
            return result;
        }
        (void)loader->addDAEBaseObject(source);
        sources.push_back(source);
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAEMesh::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // An unnamed mesh takes the name and id of its enclosing element; the name is used for the
    // segment set further down.
    if (getName() == nullptr && element->Parent() != nullptr && element->Parent()->ToElement() != nullptr) {
        const TiXmlElement* geometry = element->Parent()->ToElement();
        setIdentity(geometry->Attribute("name"), geometry->Attribute("id"));
    }
    primitiveCount = countPrimitives(element);
    // A mesh without primitives succeeds at once: its sources stay unread and no segment set is
    // made.
    if (primitiveCount == 0) {
        return PE_RESULT_NO_ERROR;
    }
    result = readSources(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const TiXmlElement* verticesElement = element->FirstChildElement("vertices");
    if (verticesElement == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    auto* readVertices = new DAEVertices;
    if (readVertices == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    result = readVertices->read(verticesElement, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        delete readVertices;
        return result;
    }
    (void)loader->addDAEBaseObject(readVertices);
    vertices = readVertices;
    // All child names are checked before the segment set is created, so an unexpected element such
    // as "extra" fails the read without leaving a set in the database. The second loop can then
    // take each child that is neither source nor vertices as a primitive.
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        DAESegment::Primitive primitive;
        const char* name = child->Value();
        if (std::strcmp(name, "source") != 0 && std::strcmp(name, "vertices") != 0 &&
            !DAESegment::primitiveOf(name, primitive)) {
            colladaPrintf("Ruviv::PCollada::DAEMesh: \"%s\" is no primitive element\n", name);
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    const char* setName = getName() != nullptr ? getName() : "UnnamedCOLLADAMesh";
    result = database->createObject(PUniqueName(database, "%s", setName).c_str(), segmentSet);
    if (segmentSet == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    // Makes room for each primitive; the count is cut down at the end to the segments drawn.
    result = segmentSet->setSegmentCount(primitiveCount);
    for (const TiXmlElement* child = element->FirstChildElement();
         child != nullptr && result == PE_RESULT_NO_ERROR; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "source") != 0 && std::strcmp(child->Value(), "vertices") != 0) {
            result = readSegment(child, database, loader);
        }
    }
    // Segments without corners have no place in the set.
    return result != PE_RESULT_NO_ERROR
               ? result
               : segmentSet->setSegmentCount(static_cast<uint32_t>(drawnSegments.size()));
}

PResult DAEMesh::readSegment(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    auto* segment = new DAESegment;
    if (segment == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Stored before reading, so the destructor frees the segment even if its read fails.
    segments.push_back(segment);
    PResult result = segment->read(element, database, loader);
    PRenderDataSource* source = nullptr;
    if (result == PE_RESULT_NO_ERROR) {
        result =
            segment->createRenderDataSource(database, static_cast<uint32_t>(segments.size() - 1), source);
    }
    if (result == PE_RESULT_NO_ERROR && source != nullptr) {
        // The place in the set comes from drawnSegments, not from the segment's own number, which
        // keeps the set free of gaps. If the second of three segments has no corners, the sources
        // numbered 0 and 2 take places 0 and 1.
        result = segmentSet->setRenderDataSource(static_cast<uint32_t>(drawnSegments.size()), source);
        if (result != PE_RESULT_NO_ERROR) {
            destroyRenderDataSource(source);
        } else {
            drawnSegments.push_back(segment);
        }
    }
    return result;
}

PResult DAEMesh::setNodeBounds(PNode* node, const PRenderType* renderType) const
{
    if (renderType == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (segmentSet == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return PColladaLoader::setNodeBoundsFromSegmentSet(node, renderType, segmentSet);
}

PResult DAEMesh::makeDefaultShaderInstance(PDatabase* database, PShaderInstance*& instance,
                                           bool textured) const
{
    const PUniqueName name(database, "defaultShaderInstance");
    instance = name.c_str() != nullptr
                   ? createDefaultShaderInstance(textured ? 2 : 0, database, name.c_str(), nullptr)
                   : nullptr;
    // A null instance is reported as out of memory whatever the cause, while the result of setting
    // the colour is ignored, so a shader without a "diffuse" parameter does not make the call
    // fail.
    if (instance == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    (void)instance->setParameterVector4ByName("diffuse", Vectormath::Aos::Vector4(0.75f, 0.75f, 0.75f, 0.5f),
                                              0);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
