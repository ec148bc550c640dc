/*
 * Merges vertices whose bytes agree in all streams of an indexed source and rewrites the indices
 * to match. The streams are copied side by side into one record per vertex, and a
 * PVertexAttributeTable numbers the distinct records, which gives a map from old to new vertex.
 * The streams are rewritten from those records first; then the indices are widened to 32 bits,
 * mapped, stripped of degenerate primitives and stored in a type chosen by the new vertex count.
 * The table points into the interleaved buffer instead of copying it, so that buffer must outlive
 * the table's last use.
 */
#include "collada/loader/PRenderDataSourceUnique.h"

#include "base/PMemory.h"
#include "collada/loader/PVertexAttributeTable.h"
#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Ruviv {

namespace {

// Gives memory from PMemory::allocate back through its matching release; plain delete would not
// fit it.
struct FreeAligned
{
    void operator()(void* p) const { PMemory::freeAligned(p); }
};
template <typename T> using AlignedBuffer = std::unique_ptr<T, FreeAligned>;

// Null means failure and nothing else: a count of zero still asks for one element, and a count
// whose byte size would wrap is refused before the multiplication.
template <typename T> AlignedBuffer<T> allocateBuffer(uint64_t count)
{
    return AlignedBuffer<T>(count <= SIZE_MAX / sizeof(T)
                                ? static_cast<T*>(PMemory::allocate((count != 0 ? count : 1) * sizeof(T)))
                                : nullptr);
}

// Removes degenerate primitives from the indices by the primitive kind; the new count.
uint32_t dropDegenerate(uint32_t primitive, uint32_t* indices, uint32_t count)
{
    // The write position never passes the read position, so the indices can be compacted in place.
    uint32_t kept = 0;
    switch (primitive) {
    case kPrimitivePoints:
    case kPrimitivePointSprite:
        // Points have no order to keep, so sorting brings repeats together for unique: 3 1 3
        // becomes 1 3, count 2.
        std::sort(indices, indices + count);
        return static_cast<uint32_t>(std::unique(indices, indices + count) - indices);
    case kPrimitiveLines:
        // The pairs 0 1, 2 2, 3 4 become 0 1, 3 4 with a count of 4. A single index left at the
        // end is dropped.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            if (indices[i] != indices[i + 1]) {
                indices[kept++] = indices[i];
                indices[kept++] = indices[i + 1];
            }
        }
        return kept;
    case kPrimitiveLineLoop:
    case kPrimitiveLineStrip:
    case kPrimitiveTriangleFan:
        // Order matters here, so only neighbouring repeats collapse: 0 0 1 2 2 becomes 0 1 2,
        // while 0 1 0 stays.
        return static_cast<uint32_t>(std::unique(indices, indices + count) - indices);
    case kPrimitiveTriangles:
        // A triangle goes as soon as two of its corners share a vertex. One or two indices left
        // over at the end form no triangle and are dropped as well.
        for (uint32_t i = 0; i + 2 < count; i += 3) {
            const uint32_t a = indices[i];
            const uint32_t b = indices[i + 1];
            const uint32_t c = indices[i + 2];
            if (a != b && b != c && a != c) {
                indices[kept++] = a;
                indices[kept++] = b;
                indices[kept++] = c;
            }
        }
        return kept;
    default:
        return count;
    }
}

// Replaces the streams' data with the distinct records (bytes of every stream, streams in order).
PResult writeDistinctStreams(PRenderDataSource* source, const PVertexAttributeTable& table, uint32_t recordSize)
{
    const uint32_t distinct = table.getDistinctCount();
    AlignedBuffer<uint8_t> records = allocateBuffer<uint8_t>(uint64_t{distinct} * recordSize);
    if (records == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // These records come from the interleaved copy, so initialising a data block anew below cannot
    // disturb them.
    table.writeVertices(records.get());
    uint32_t offset = 0;
    for (uint32_t s = 0; s < source->getStreamCount(); ++s) {
        PRenderStream* stream = source->getStream(s);
        const PDataType* dataType = stream->getDataType();
        const PRenderType* renderType = stream->getRenderType();
        const uint32_t size = dataType->getSize();
        const PResult result = stream->getDataBlock()->initSingleStream(distinct, dataType, renderType);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        uint8_t* out = stream->getData();
        for (uint32_t v = 0; v < distinct && out != nullptr; ++v) {
            // With streams of 12 and 8 bytes the record is 20 bytes; vertex 3 of the second stream
            // is read at 3 * 20 + 12 = 72 and written at 3 * 8 = 24, without gaps.
            std::memcpy(out + size_t{v} * size, records.get() + size_t{v} * recordSize + offset, size);
        }
        offset += size;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult readIndicesAsUnsigned(const PRenderIndexSource* source, uint32_t* out)
{
    const PDataType* type = source->getIndexType();
    const void* indices = source->getIndices();
    const uint32_t count = source->getCount();
    // A missing type is treated as the null type and so ends in the default case.
    switch (type != nullptr ? type->getId() : kDataTypeNull) {
    case kDataTypeUchar:
        std::copy_n(static_cast<const uint8_t*>(indices), count, out);
        return PE_RESULT_NO_ERROR;
    case kDataTypeUshort:
        std::copy_n(static_cast<const uint16_t*>(indices), count, out);
        return PE_RESULT_NO_ERROR;
    case kDataTypeUint:
        std::copy_n(static_cast<const uint32_t*>(indices), count, out);
        return PE_RESULT_NO_ERROR;
    default:
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
}

// Takes both type and count from the source, so the format has to be set before the call. Values
// are not checked against the type: 300 stored as "uchar" would become 44.
PResult writeIndicesFromUnsigned(PRenderIndexSource* source, const uint32_t* values)
{
    const PDataType* type = source->getIndexType();
    void* indices = source->getIndices();
    const uint32_t count = source->getCount();
    switch (type != nullptr ? type->getId() : kDataTypeNull) {
    case kDataTypeUchar:
        std::transform(values, values + count, static_cast<uint8_t*>(indices),
                       [](uint32_t v) { return static_cast<uint8_t>(v); });
        return PE_RESULT_NO_ERROR;
    case kDataTypeUshort:
        std::transform(values, values + count, static_cast<uint16_t*>(indices),
                       [](uint32_t v) { return static_cast<uint16_t>(v); });
        return PE_RESULT_NO_ERROR;
    case kDataTypeUint:
        std::copy_n(values, count, static_cast<uint32_t*>(indices));
        return PE_RESULT_NO_ERROR;
    default:
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
}

PResult makeRenderDataSourceUnique(PRenderDataSource* source)
{
    PRenderIndexSource* indexSource = source != nullptr ? source->getIndexSource() : nullptr;
    if (source == nullptr || source->hasPackets() || indexSource == nullptr || indexSource->getIndices() == nullptr ||
        indexSource->getCount() == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Every stream must have data and the length of the first stream with any.
    uint32_t vertexCount = 0;
    // Summed in 64 bits so that a total too large for the table's 32-bit record size is noticed
    // below instead of wrapping.
    uint64_t recordSize = 0;
    for (uint32_t s = 0; s < source->getStreamCount(); ++s) {
        const PRenderStream* stream = source->getStream(s);
        if (stream == nullptr || stream->getData() == nullptr) {
            return PE_RESULT_NO_ERROR;
        }
        if (vertexCount == 0) {
            vertexCount = stream->getElementCount();
        }
        if (stream->getElementCount() != vertexCount) {
            return PE_RESULT_NO_ERROR;
        }
        recordSize += stream->getDataType()->getSize();
    }
    if (source->getStreamCount() == 0 || recordSize == 0 || recordSize > UINT32_MAX) {
        return PE_RESULT_NO_ERROR;
    }
    AlignedBuffer<uint8_t> interleaved = allocateBuffer<uint8_t>(uint64_t{vertexCount} * recordSize);
    AlignedBuffer<uint32_t> remap = allocateBuffer<uint32_t>(vertexCount);
    if (interleaved == nullptr || remap == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    uint64_t offset = 0;
    for (uint32_t s = 0; s < source->getStreamCount(); ++s) {
        const PRenderStream* stream = source->getStream(s);
        const PDataBlockStream* definition = stream->getDataBlock()->getStream(static_cast<uint32_t>(stream->getSubStream()));
        const uint32_t size = stream->getDataType()->getSize();
        // Without a definition, or with a stride of zero, the elements are taken to lie directly
        // one after another.
        const uint32_t stride = definition != nullptr && definition->stride != 0 ? definition->stride : size;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            std::memcpy(interleaved.get() + v * recordSize + offset, stream->getData() + size_t{v} * stride, size);
        }
        offset += size;
    }
    // One-byte elements make the comparison bytewise. Floats that compare equal but differ in
    // their bits, such as 0.0 and -0.0, therefore stay separate vertices.
    PVertexAttributeTable table(static_cast<uint32_t>(recordSize), 1);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // Numbers follow first appearance: the records A B A give the map 0 1 0.
        remap.get()[v] = table.addVertex(interleaved.get() + v * recordSize);
    }
    // After a failure the map may hold numbers that stand for no record, so it is given up while
    // the source is still unchanged.
    if (table.hasFailed()) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t distinct = table.getDistinctCount();
    // With no duplicates the map leaves each number as it was and the streams can stay. The
    // indices still go on, to lose degenerate primitives and perhaps get a narrower type.
    if (distinct < vertexCount) {
        const PResult result = writeDistinctStreams(source, table, static_cast<uint32_t>(recordSize));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    const uint32_t indexCount = indexSource->getCount();
    AlignedBuffer<uint32_t> indices = allocateBuffer<uint32_t>(indexCount);
    if (indices == nullptr || readIndicesAsUnsigned(indexSource, indices.get()) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < indexCount; ++i) {
        // An index past the vertices names none; it keeps its value rather than read outside.
        if (indices.get()[i] < vertexCount) {
            indices.get()[i] = remap.get()[indices.get()[i]];
        }
    }
    const uint32_t primitive = indexSource->getPrimitive();
    const uint32_t kept = dropDegenerate(primitive, indices.get(), indexCount);
    // The highest vertex number is one less than the count: 255 vertices need numbers up to 254
    // and get "uchar", 256 already get "ushort".
    const uint32_t type = distinct < 256 ? kDataTypeUchar : distinct < 65536 ? kDataTypeUshort : kDataTypeUint;
    // The old indices were copied out above, because this call changes the type and count that
    // describe them; the write below relies on the new ones.
    const PResult result = indexSource->setIndexFormat(getRenderDataType(type), kept, primitive);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return writeIndicesFromUnsigned(indexSource, indices.get());
}

} // namespace Ruviv
