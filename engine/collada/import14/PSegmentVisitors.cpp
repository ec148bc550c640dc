/*
 * Turns the primitive elements of a COLLADA mesh into render segments. visitMeshPrimitives hands
 * each element to a visitor; the PSegmentGetter methods funnel into processPrimitive, which
 * creates a data source, has buildTuples collect rows of input indices, and has
 * processMeshInputsArray turn those rows into float streams. Indexed segments then pass through
 * mergeEqualVertices, which also updates the element's remap table and vertex count. A finished
 * source goes into the segment set at nextSegmentIndex, which advances on success only; a failed
 * one is destroyed together with its data blocks.
 */
#include "collada/import14/PSegmentVisitors.h"

#include "base/PMemory.h"
#include "collada/import14/PPolygonVisitors.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PRenderDataSourceUnique.h"
#include "collada/loader/PVertexAttributeTable.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PUtilitySemantic.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace Ruviv {

namespace {

// Distinct vertices from which indices are 32 bits wide.
constexpr uint32_t kWideIndexVertexCount = 65535;
// fillRenderStream picks the data type by adding paramCount - 1 to kDataTypeFloat, so one to four
// parameters select four consecutive types and a larger count is refused before it gets there.
constexpr uint32_t kMaxParamCount = 4;

// Calls one visitor method, given as a member pointer, on each element in list order. Null entries
// are skipped, and the first result other than PE_RESULT_NO_ERROR stops the loop and goes back to
// the caller.
template <typename T>
PResult visitEach(daeElementList<T>& list, PSegmentVisitor& visitor, PResult (PSegmentVisitor::*visit)(T&))
{
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        if (T* element = list.get(i)) {
            const PResult result = (visitor.*visit)(*element);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Frees a working buffer of PMemory::allocate when it goes out of scope.
struct ScopedBuffer
{
    // A request for 0 values still allocates room for one, so null data always means failure:
    // either the byte size would not fit size_t or the allocation gave nothing. Callers rely on
    // this when a primitive has no corners.
    explicit ScopedBuffer(uint64_t values)
        : data(values <= SIZE_MAX / sizeof(uint32_t)
                   ? static_cast<uint32_t*>(PMemory::allocate((values != 0 ? values : 1) * sizeof(uint32_t)))
                   : nullptr)
    {
    }
    ~ScopedBuffer() { PMemory::freeAligned(data); }
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;
    // Passes ownership to the caller, who must free the buffer with PMemory::freeAligned. Clearing
    // data keeps the destructor from freeing it as well.
    uint32_t* release()
    {
        uint32_t* kept = data;
        data = nullptr;
        return kept;
    }
    uint32_t* data;
};

// Joins the vertices of an indexed segment whose streams hold equal values (and, with
// vertexColumn, whose "vertices" entry is the same, as a skin weighs the vertices by it): exporters
// that index normals and texture coordinates per corner write one tuple per corner where the values
// repeat. The streams, the indices and the remap table (one entry per vertex) are rewritten in
// place; the number of vertices is returned in distinct. Nothing changes when no two vertices are
// equal or memory runs out.
PResult mergeEqualVertices(PRenderDataSource& source, uint32_t*& remapTable, bool vertexColumn, uint32_t& distinct)
{
    PRenderIndexSource* indexSource = source.getIndexSource();
    // A source without streams counts as having no vertices, so it leaves through the same early
    // return as a segment with fewer than two.
    const uint32_t count = source.getStreamCount() != 0 ? distinct : 0;
    if (indexSource == nullptr || count < 2) {
        return PE_RESULT_NO_ERROR;
    }
    // The four extra bytes hold the vertex's remap entry. With them, two vertices with equal
    // stream values but different entries have different records and stay apart.
    uint64_t recordSize = vertexColumn && remapTable != nullptr ? sizeof(uint32_t) : 0;
    for (uint32_t s = 0; s < source.getStreamCount(); ++s) {
        const PRenderStream* stream = source.getStream(s);
        // The records below take one row from each stream for each vertex, so a stream of another
        // length, or one without data, makes the segment unfit for merging and leaves it as it is.
        if (stream == nullptr || stream->getData() == nullptr || stream->getElementCount() != count) {
            return PE_RESULT_NO_ERROR;
        }
        recordSize += stream->getDataType()->getSize();
    }
    // The record size is narrowed to 32 bits for the table and multiplied by count for the vector,
    // so both are bounded before anything is allocated.
    if (recordSize == 0 || recordSize > UINT32_MAX / 4 || uint64_t{count} * recordSize > SIZE_MAX / 2) {
        return PE_RESULT_NO_ERROR;
    }
    // Interleaves the streams into one record per vertex. Streams of 12, 12 and 8 bytes give
    // 32-byte records, or 36 with the remap entry, and vertex 2 then starts at byte 64 or 72.
    std::vector<uint8_t> records(size_t{count} * recordSize);
    size_t offset = 0;
    for (uint32_t s = 0; s < source.getStreamCount(); ++s) {
        const PRenderStream* stream = source.getStream(s);
        const uint32_t size = stream->getDataType()->getSize();
        const uint8_t* data = stream->getData();
        for (uint32_t v = 0; v < count; ++v) {
            std::memcpy(records.data() + v * recordSize + offset, data + size_t{v} * size, size);
        }
        offset += size;
    }
    // After the stream loop, offset equals recordSize unless space was reserved for the remap
    // entry, in which case it points at those last four bytes.
    if (offset < recordSize) {
        for (uint32_t v = 0; v < count; ++v) {
            std::memcpy(records.data() + v * recordSize + offset, remapTable + v, sizeof(uint32_t));
        }
    }
    // joined maps each old vertex number to its number among the distinct records. It is used as
    // an index into first, so those numbers have to lie below kept.
    PVertexAttributeTable table(static_cast<uint32_t>(recordSize), 1);
    std::vector<uint32_t> joined(count);
    for (uint32_t v = 0; v < count; ++v) {
        joined[v] = table.addVertex(records.data() + v * recordSize);
    }
    const uint32_t kept = table.getDistinctCount();
    if (table.hasFailed() || kept == count) {
        return PE_RESULT_NO_ERROR;
    }
    // The first vertex of each joined group stands for it, so the kept order is that of the first
    // appearance.
    std::vector<uint32_t> first(kept, UINT32_MAX);
    // UINT32_MAX marks a group that has no representative yet. With joined {0, 1, 0, 2}, first
    // becomes {0, 1, 3}: vertex 2 adds nothing because vertex 0 already stands for group 0.
    for (uint32_t v = 0; v < count; ++v) {
        if (first[joined[v]] == UINT32_MAX) {
            first[joined[v]] = v;
        }
    }
    // The indices are read, and the new remap table allocated, before any stream is touched. A
    // failure up to here can therefore report success, because the unmerged segment is still
    // complete.
    std::vector<uint32_t> indices(indexSource->getCount());
    PResult result = readIndicesAsUnsigned(indexSource, indices.data());
    if (result != PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    ScopedBuffer keptRemap(kept);
    if (remapTable != nullptr && keptRemap.data == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    offset = 0;
    for (uint32_t s = 0; s < source.getStreamCount(); ++s) {
        PRenderStream* stream = source.getStream(s);
        const PDataType* dataType = stream->getDataType();
        const PRenderType* renderType = stream->getRenderType();
        const uint32_t size = dataType->getSize();
        // The block can be set up again for the smaller count because records already holds a copy
        // of the old values. From here on a failure must be returned, since some streams may have
        // been shortened while others were not.
        result = stream->getDataBlock()->initSingleStream(kept, dataType, renderType);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        uint8_t* out = stream->getData();
        for (uint32_t v = 0; v < kept && out != nullptr; ++v) {
            std::memcpy(out + size_t{v} * size, records.data() + first[v] * recordSize + offset, size);
        }
        offset += size;
    }
    // With joined {0, 1, 0, 2}, the indices 0, 1, 2, 3 become 0, 1, 0, 2. An index at or above
    // count has no entry in joined and is kept.
    for (uint32_t& index : indices) {
        index = index < count ? joined[index] : index;
    }
    // The width is chosen again because merging can take the count below the limit: 70000 vertices
    // joined to 40000 go from 32-bit to 16-bit indices. The format has to be set before the
    // indices are written; their number and the primitive stay the same.
    result = indexSource->setIndexFormat(getRenderDataType(kept >= kWideIndexVertexCount ? kDataTypeUint
                                                                                         : kDataTypeUshort),
                                         indexSource->getCount(), indexSource->getPrimitive());
    if (result == PE_RESULT_NO_ERROR) {
        result = writeIndicesFromUnsigned(indexSource, indices.data());
    }
    // Each kept vertex takes the remap entry of its group's first vertex: {5, 7, 5, 9} with first
    // {0, 1, 3} becomes {5, 7, 9}. When the entry was not part of the record, joined vertices may
    // have had different entries, and only the first one survives.
    if (remapTable != nullptr) {
        for (uint32_t v = 0; v < kept; ++v) {
            keptRemap.data[v] = remapTable[first[v]];
        }
        PMemory::freeAligned(remapTable);
        remapTable = keptRemap.release();
    }
    distinct = kept;
    return result;
}

// Appends to blocks without clearing it, so destroySegmentSet can gather the blocks of several
// sources in one list.
void collectBlocks(const PRenderDataSource* source, std::vector<PDataBlock*>& blocks)
{
    for (uint32_t i = 0; i < source->getStreamCount(); ++i) {
        if (const PRenderStream* stream = source->getStream(i);
            stream != nullptr && stream->getDataBlock() != nullptr) {
            blocks.push_back(stream->getDataBlock());
        }
    }
}

} // namespace

// The order of the lists decides the segment numbers, since PSegmentGetter numbers the elements as
// they arrive. Starting from 0, a mesh with two lines elements and one triangles element gets
// segments 0 and 1 for the lines and 2 for the triangles.
PResult visitMeshPrimitives(domMesh& mesh, PSegmentVisitor& visitor)
{
    PResult result = visitEach(mesh.lines, visitor, &PSegmentVisitor::visitLines);
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.linestrips, visitor, &PSegmentVisitor::visitLinestrips);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.polygons, visitor, &PSegmentVisitor::visitPolygons);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.polylist, visitor, &PSegmentVisitor::visitPolylist);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.triangles, visitor, &PSegmentVisitor::visitTriangles);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.trifans, visitor, &PSegmentVisitor::visitTrifans);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitEach(mesh.tristrips, visitor, &PSegmentVisitor::visitTristrips);
    }
    return result;
}

// Example: an input at offset 0 naming a vertices element with two inputs, plus a plain input at
// offset 1, gives streamCount 3, largestOffset 1 and vertexColumn 0. If several inputs name a
// vertices element, the last one sets vertexColumn.
PResult getPrimitiveInputLayout(const daeElementList<domInput>& inputs, PPrimitiveInputLayout& layout)
{
    layout = PPrimitiveInputLayout{};
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        const domInput* input = inputs.get(i);
        if (input == nullptr) {
            continue;
        }
        // The sign is tested before the cast, which would otherwise turn -1 into 4294967295 and
        // make it the largest offset.
        if (input->offset.value < 0) {
            colladaPrintf("PCollada Import: an input has the negative offset %d\n", input->offset.value);
            return PE_RESULT_UNKNOWN_ERROR;
        }
        const auto offset = static_cast<uint32_t>(input->offset.value);
        if (offset > layout.largestOffset) {
            layout.largestOffset = offset;
        }
        if (const auto* vertices = daeCast<domVertices>(input->source.getTarget())) {
            layout.streamCount += vertices->input.getCount();
            layout.vertexColumn = offset;
        } else {
            ++layout.streamCount;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Follows the input at vertexColumn to its vertices element, then that element's POSITION input to
// its source, accessor and float array. The result points into that array instead of copying it,
// so the array must stay unchanged while the positions are in use.
PPolygonPositions findPolygonPositions(const daeElementList<domInput>& inputs, uint32_t vertexColumn)
{
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        const domInput* input = inputs.get(i);
        const auto* vertices = input != nullptr ? daeCast<domVertices>(input->source.getTarget()) : nullptr;
        if (vertices == nullptr || input->offset.value < 0 ||
            static_cast<uint32_t>(input->offset.value) != vertexColumn) {
            continue;
        }
        for (uint32_t j = 0; j < vertices->input.getCount(); ++j) {
            const domInput* position = vertices->input.get(j);
            if (position == nullptr || !position->semantic.present ||
                std::strcmp(position->semantic.get(), "POSITION") != 0) {
                continue;
            }
            const auto* source = daeCast<domSource>(position->source.getTarget());
            const domAccessor* accessor = source != nullptr && source->techniqueCommon != nullptr
                                              ? source->techniqueCommon->accessor
                                              : nullptr;
            const auto* array =
                accessor != nullptr ? daeCast<domFloat_Array>(accessor->source.getTarget()) : nullptr;
            // An accessor without a stride counts as stride 1, which is below three and so yields
            // no positions.
            const int32_t stride =
                accessor != nullptr && accessor->stride.present ? accessor->stride.value : 1;
            // The first POSITION input found settles the outcome: if it is unusable, the search
            // ends with an empty result and later inputs are not tried.
            if (array == nullptr || accessor->param.getCount() < 3 || stride < 3) {
                return {};
            }
            return {array->getValues().data(), array->getValues().size(), static_cast<uint32_t>(stride),
                    vertexColumn};
        }
    }
    return {};
}

// The source's name is tried first and the first registered type that matches wins. An empty name
// skips the registry and goes straight to the semantic.
const PRenderType* findInputRenderType(const domSource& source, const char* semantic)
{
    if (source.getName()[0] != '\0') {
        for (const PRenderType* type = PRenderType::getFirst(); type != nullptr; type = type->getNext()) {
            if (strcasecmp(type->getName(), source.getName()) == 0) {
                return type;
            }
        }
    }
    return findRenderTypeBySemantic(semantic);
}

PResult fillRenderStream(PRenderStream* stream, const domFloat_Array& array, uint32_t paramCount,
                         const PRenderType* renderType, const uint32_t* tuples, uint32_t vertexCount,
                         uint32_t offset, uint32_t accessorStride, uint32_t tupleStride)
{
    PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
    if (block == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // One parameter selects kDataTypeFloat itself and three select the type two places after it,
    // so paramCount must be at least 1 here.
    PResult result =
        block->initSingleStream(vertexCount, getRenderDataType(kDataTypeFloat + paramCount - 1), renderType);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const std::vector<float>& values = array.getValues();
    auto* out = reinterpret_cast<float*>(block->getData());
    // A null data pointer is accepted for a stream of no vertices, where the loop never writes.
    if (out == nullptr && vertexCount != 0) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        // Row i, column offset of tuples names the accessor element. With tupleStride 2, offset 1
        // and i = 3 that is tuples[7]; if it holds 5 and accessorStride is 3, the values start at
        // 15, and three parameters need an array of at least 18. The 64-bit product keeps a large
        // index from wrapping round and passing the range check.
        const uint64_t first = uint64_t{tuples[uint64_t{i} * tupleStride + offset]} * accessorStride;
        if (first + paramCount > values.size()) {
            colladaPrintf("PCollada Import: index %u lies outside its float array of %zu values\n",
                          tuples[uint64_t{i} * tupleStride + offset], values.size());
            return PE_RESULT_CORRUPT_DATA;
        }
        // The output is packed without gaps: with accessorStride 4 and three parameters, every
        // fourth source value is left out.
        std::memcpy(out + uint64_t{i} * paramCount, values.data() + first, paramCount * sizeof(float));
    }
    return PE_RESULT_NO_ERROR;
}

// Recurses into a vertices element with the same streamIndex reference, so nested inputs take
// consecutive streams at the place where their parent input stands. On failure, streams already
// filled stay filled, and processPrimitive discards the whole source.
PResult PSegmentGetter::processMeshInputsArray(const daeElementList<domInput>& inputs,
                                               PRenderDataSource* source, uint32_t& streamIndex,
                                               const uint32_t* tuples, uint32_t vertexCount,
                                               uint32_t tupleStride, uint32_t defaultOffset)
{
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        domInput* input = inputs.get(i);
        if (input == nullptr) {
            continue;
        }
        if (input->offset.value < 0) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        // The inputs nested in a vertices element usually carry no offset of their own and so read
        // the column of the input that refers to it, passed down as defaultOffset.
        const uint32_t offset =
            input->offset.present ? static_cast<uint32_t>(input->offset.value) : defaultOffset;
        // fillRenderStream does not check the column, so an offset at or beyond the stride has to
        // be stopped here or it would read from the next row.
        if (offset >= tupleStride) {
            colladaPrintf("PCollada Import: an input offset %u is not below the stride %u\n", offset,
                          tupleStride);
            return PE_RESULT_UNKNOWN_ERROR;
        }
        daeElement* target = input->source.getTarget();
        if (auto* vertices = daeCast<domVertices>(target)) {
            const PResult result = processMeshInputsArray(vertices->input, source, streamIndex, tuples,
                                                          vertexCount, tupleStride, offset);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            continue;
        }
        const auto* dataSource = daeCast<domSource>(target);
        if (dataSource == nullptr) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        if (dataSource->techniqueCommon == nullptr) {
            if (dataSource->technique.getCount() != 0) {
                colladaPrintf(
                    "PSegmentGetter::processMeshInputsArray: Found a <technique profile=\"COMMON\"> which "
                    "should be a <technique_common>\n");
            }
            return PE_RESULT_UNKNOWN_ERROR;
        }
        const domAccessor* accessor = dataSource->techniqueCommon->accessor;
        const auto* array =
            accessor != nullptr ? daeCast<domFloat_Array>(accessor->source.getTarget()) : nullptr;
        if (array == nullptr) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        const uint32_t paramCount = accessor->param.getCount();
        if (paramCount > kMaxParamCount) {
            return PE_RESULT_OUT_OF_RANGE;
        }
        const int32_t accessorStride = accessor->stride.present ? accessor->stride.value : 1;
        if (paramCount == 0 || accessorStride < 1 || !input->semantic.present) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        const PRenderType* renderType = findInputRenderType(*dataSource, input->semantic.get());
        if (renderType == nullptr) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        PRenderStream* stream = source->getStream(streamIndex);
        const PResult result = fillRenderStream(stream, *array, paramCount, renderType, tuples, vertexCount,
                                                offset, static_cast<uint32_t>(accessorStride), tupleStride);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // Links the input to the stream made from it. When several primitives refer to the same
        // vertices element, its inputs are processed and linked again for each of them.
        input->setUserObject(stream);
        ++streamIndex;
    }
    return PE_RESULT_NO_ERROR;
}

// Walks the element twice: the first walk only counts the corners, which sizes the buffers, and
// the second fills them. On success the caller owns tuples and must free it; on failure tuples is
// left as it was passed in.
template <typename T>
PResult PSegmentGetter::buildTuples(T& element, PRenderDataSource* source, uint32_t primitive,
                                    uint32_t tupleStride, uint32_t vertexColumn, uint32_t*& tuples,
                                    uint32_t& vertexCount)
{
    PPolygonIndexCounter<T> counter(element, tupleStride);
    PResult result = walkPolygonLists(element, counter);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint64_t indexCount = counter.getIndexCount();
    // The vertex count and the index source's count are 32-bit values, so a larger corner count is
    // refused before it is narrowed.
    if (indexCount > UINT32_MAX) {
        return PE_RESULT_CORRUPT_DATA;
    }
    PDatabase* database = segmentSet->getDatabase();
    // Without an index source the primitive type is set on the data source itself. Each corner
    // gets its own row: 6 corners with a stride of 2 take 12 values, and repeated rows are kept.
    if (!indexed) {
        source->setPrimitive(primitive);
        ScopedBuffer corners(indexCount * tupleStride);
        if (corners.data == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        PPolygonVertexGetter<T> getter(element, tupleStride, corners.data,
                                       corners.data + indexCount * tupleStride,
                                       findPolygonPositions(element.input, vertexColumn));
        result = walkPolygonLists(element, getter);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        tuples = corners.release();
        vertexCount = static_cast<uint32_t>(indexCount);
        return PE_RESULT_NO_ERROR;
    }
    PRenderIndexSource* indexSource = nullptr;
    result = database->createObject(PUniqueName(database, "indexSource").c_str(), indexSource);
    if (indexSource == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    source->setIndexSource(indexSource);
    ScopedBuffer indices(indexCount);
    auto* table = new PVertexIntAttributeTable(tupleStride);
    if (indices.data == nullptr || table == nullptr) {
        delete table;
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PPolygonIndexGetter<T> getter(element, tupleStride, indices.data, indices.data + indexCount, table,
                                  findPolygonPositions(element.input, vertexColumn));
    result = walkPolygonLists(element, getter);
    // Read after the walk, because the getter adds to the table while it writes the indices; the
    // count decides their width.
    const uint32_t distinct = table->getDistinctCount();
    const bool wide = distinct >= kWideIndexVertexCount;
    if (result == PE_RESULT_NO_ERROR) {
        result = indexSource->setIndexFormat(getRenderDataType(wide ? kDataTypeUint : kDataTypeUshort),
                                             static_cast<uint32_t>(indexCount), primitive);
    }
    // setIndexFormat has to succeed first, as the indices are copied into the storage it sets up.
    // Narrowing loses nothing, since fewer than 65535 distinct vertices keep each index below
    // 65535.
    if (result == PE_RESULT_NO_ERROR && indexCount != 0) {
        if (wide) {
            std::memcpy(indexSource->getIndices(), indices.data, indexCount * sizeof(uint32_t));
        } else {
            auto* narrow = static_cast<uint16_t*>(indexSource->getIndices());
            for (uint64_t i = 0; i < indexCount; ++i) {
                narrow[i] = static_cast<uint16_t>(indices.data[i]);
            }
        }
    }
    ScopedBuffer distinctTuples(uint64_t{distinct} * tupleStride);
    ScopedBuffer remap(distinct);
    if (result == PE_RESULT_NO_ERROR && (distinctTuples.data == nullptr || remap.data == nullptr)) {
        result = PE_RESULT_OUT_OF_MEMORY;
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Writes the distinct rows and, for each, its vertexColumn value: rows (4, 0), (4, 1), (7,
        // 2) with column 0 give the remap table {4, 4, 7}. The element's old table is freed only
        // now that its replacement is complete, so an earlier failure leaves it in place.
        table->writeVertices(distinctTuples.data, vertexColumn, remap.data);
        PMemory::freeAligned(element.remapTable);
        element.remapTable = remap.release();
        element.distinctVertexCount = distinct;
        tuples = distinctTuples.release();
        vertexCount = distinct;
    }
    delete table;
    return result;
}

template <typename T> PResult PSegmentGetter::processPrimitive(T& element, uint32_t primitive)
{
    PDatabase* database = segmentSet->getDatabase();
    PRenderDataSource* source = nullptr;
    PResult result =
        database->createObject(PUniqueName(database, "source%u", nextSegmentIndex).c_str(), source);
    if (source == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    PPrimitiveInputLayout layout;
    result = getPrimitiveInputLayout(element.input, layout);
    if (result == PE_RESULT_NO_ERROR && layout.streamCount == 0) {
        result = PE_RESULT_UNKNOWN_ERROR;
    }
    // An override replaces the element's inputs, so its own input count sets the number of
    // streams. The element's layout still supplies the row stride and the vertex column, because
    // the index lists are still the element's.
    const uint32_t expected =
        vertexOverride != nullptr ? vertexOverride->input.getCount() : layout.streamCount;
    if (result == PE_RESULT_NO_ERROR) {
        result = source->setStreamCount(expected, false);
    }
    // Offsets are zero-based columns: with a largest offset of 2, each corner has 3 indices.
    const uint32_t tupleStride = layout.largestOffset + 1;
    uint32_t* tuples = nullptr;
    uint32_t vertexCount = 0;
    if (result == PE_RESULT_NO_ERROR) {
        result =
            buildTuples(element, source, primitive, tupleStride, layout.vertexColumn, tuples, vertexCount);
    }
    uint32_t streamIndex = 0;
    if (result == PE_RESULT_NO_ERROR) {
        result = processMeshInputsArray(vertexOverride != nullptr ? vertexOverride->input : element.input,
                                        source, streamIndex, tuples, vertexCount, tupleStride, 0);
    }
    // The rows are needed only while the streams are filled, which copies the floats, so they are
    // released on success and failure alike.
    PMemory::freeAligned(tuples);
    // Each stream that was set up must have been filled. A null entry in a vertices input list is
    // included in getCount() but skipped during filling, and shows up here as a mismatch.
    if (result == PE_RESULT_NO_ERROR && streamIndex != expected) {
        result = PE_RESULT_UNKNOWN_ERROR;
    }
    // The remap table and vertex count are passed by reference so that they keep describing the
    // streams after merging. Segments built from an override keep one vertex per distinct index
    // row.
    if (result == PE_RESULT_NO_ERROR && indexed && vertexOverride == nullptr) {
        result = mergeEqualVertices(*source, element.remapTable, keepVertexColumn, element.distinctVertexCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = segmentSet->setRenderDataSource(nextSegmentIndex, source);
    }
    if (result != PE_RESULT_NO_ERROR) {
        destroyRenderDataSource(source);
        return result;
    }
    // A run with an override leaves the element's user object alone, so a source recorded there by
    // a run on its own inputs stays in place.
    if (vertexOverride == nullptr) {
        element.setUserObject(source);
    }
    ++nextSegmentIndex;
    return PE_RESULT_NO_ERROR;
}

// Strips alone keep a strip primitive. Fans, polylists and polygons go out as kPrimitiveTriangles,
// just like triangles, and linestrips share kPrimitiveLines with lines.
PResult PSegmentGetter::visitTristrips(domTristrips& element)
{
    return processPrimitive(element, kPrimitiveTriangleStrip);
}

PResult PSegmentGetter::visitTrifans(domTrifans& element)
{
    return processPrimitive(element, kPrimitiveTriangles);
}

PResult PSegmentGetter::visitTriangles(domTriangles& element)
{
    return processPrimitive(element, kPrimitiveTriangles);
}

PResult PSegmentGetter::visitPolylist(domPolylist& element)
{
    return processPrimitive(element, kPrimitiveTriangles);
}

PResult PSegmentGetter::visitPolygons(domPolygons& element)
{
    return processPrimitive(element, kPrimitiveTriangles);
}

PResult PSegmentGetter::visitLinestrips(domLinestrips& element)
{
    return processPrimitive(element, kPrimitiveLines);
}

PResult PSegmentGetter::visitLines(domLines& element)
{
    return processPrimitive(element, kPrimitiveLines);
}

// The block pointers are gathered before the source is deleted, because afterwards its streams can
// no longer be asked for them.
void destroyRenderDataSource(PRenderDataSource* source)
{
    std::vector<PDataBlock*> blocks;
    collectBlocks(source, blocks);
    delete source;
    for (PDataBlock* block : blocks) {
        delete block;
    }
}

// Gathers the blocks of all segments before deleting the set, and skips segments that have no data
// source, as happens when a build stopped halfway.
void destroySegmentSet(PSegmentSet* segmentSet)
{
    std::vector<PDataBlock*> blocks;
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        if (const PRenderDataSource* source = segmentSet->getRenderDataSource(i)) {
            collectBlocks(source, blocks);
        }
    }
    delete segmentSet;
    for (PDataBlock* block : blocks) {
        delete block;
    }
}

} // namespace Ruviv
