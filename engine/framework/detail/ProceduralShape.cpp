/*
 * Builds the segment set of a generated shape in two steps, with the caller's own writing in
 * between. makeShape creates the set and hands out raw pointers into its streams and indices; the
 * caller fills them, and finishShape then has the index range computed and returns the set. Both
 * report through the optional result, and both destroy the set when they fail.
 */
#include "framework/detail/ProceduralShape.h"

#include "core/PDataType.h"
#include "core/PUniqueName.h"
#include "framework/PExtraGeometry.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"

namespace Ruviv::ProceduralDetail {

namespace {

void report(PResult* result, PResult value)
{
    if (result != nullptr) {
        *result = value;
    }
}

} // namespace

bool makeShape(PDatabase* database, const char* base, uint32_t vertices, uint32_t indexCount,
               uint32_t primitive, uint32_t streamCount, const PDataBlockStreamType* streams, PResult* result,
               Shape& shape)
{
    // Cleared before the checks, so the early returns leave no pointers of an earlier shape
    // behind.
    shape = Shape{};
    if (database == nullptr) {
        report(result, PE_RESULT_NULL_POINTER_ARGUMENT);
        return false;
    }
    if (vertices == 0 || vertices >= kVertexLimit) {
        report(result, PE_RESULT_INVALID_ARGUMENT);
        return false;
    }
    const PUniqueName name(database, "%s", base);
    PResult made = PE_RESULT_NO_ERROR;
    shape.set = Extra::createSegmentSet(database, name.c_str(), vertices, indexCount, kDataTypeUshort,
                                        indexCount != 0 ? kPrimitiveTriangles : primitive, streamCount,
                                        streams, &made);
    PRenderDataSource* source = shape.set != nullptr ? shape.set->getRenderDataSource(0) : nullptr;
    // streamCount must be at most 4, the number of slots in shape.streams.
    for (uint32_t i = 0; i < streamCount && source != nullptr; ++i) {
        PRenderStream* stream = source->getStream(i);
        shape.streams[i] = stream != nullptr ? reinterpret_cast<float*>(stream->getData()) : nullptr;
        if (shape.streams[i] == nullptr) {
            // The loop carries on; the error stays in made and is dealt with once, below.
            made = PE_RESULT_OUT_OF_MEMORY;
        }
    }
    if (made == PE_RESULT_NO_ERROR && indexCount != 0) {
        PRenderIndexSource* indexSource = source != nullptr ? source->getIndexSource() : nullptr;
        shape.indices = indexSource != nullptr ? static_cast<uint16_t*>(indexSource->getIndices()) : nullptr;
        if (shape.indices == nullptr) {
            made = PE_RESULT_OUT_OF_MEMORY;
        }
    }
    if (made != PE_RESULT_NO_ERROR) {
        // The stream and index pointers lead into the set's data, so they are cleared together
        // with it.
        Extra::destroySegmentSet(shape.set);
        shape = Shape{};
    }
    report(result, made);
    return made == PE_RESULT_NO_ERROR;
}

PSegmentSet* finishShape(Shape& shape, PResult* result)
{
    PRenderDataSource* source = shape.set->getRenderDataSource(0);
    PRenderIndexSource* indexSource = source != nullptr ? source->getIndexSource() : nullptr;
    // A shape without an index source has no range to compute and counts as a success.
    const PResult made = indexSource != nullptr ? indexSource->computeIndexRange() : PE_RESULT_NO_ERROR;
    if (made != PE_RESULT_NO_ERROR) {
        Extra::destroySegmentSet(shape.set);
        shape.set = nullptr;
    }
    report(result, made);
    return shape.set;
}

} // namespace Ruviv::ProceduralDetail
