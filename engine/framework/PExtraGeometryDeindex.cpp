#include "framework/PExtraGeometry.h"

#include "base/PMemory.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/detail/ExtraSegmentSources.h"
#include "framework/detail/ExtraStreamBlocks.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PSegmentSet.h"

#include <cstring>
#include <vector>

namespace Ruviv::Extra {

namespace {

// Index i of an index array of the given kind.
uint32_t readIndex(const void* indices, uint32_t kind, uint32_t i)
{
    switch (kind) {
    case kStreamKindUint:
        return static_cast<const uint32_t*>(indices)[i];
    case kStreamKindUshort:
        return static_cast<const uint16_t*>(indices)[i];
    default:
        return static_cast<const uint8_t*>(indices)[i];
    }
}

// Every index is checked before anything changes, so a refused index source leaves the stream as
// it was.
PResult checkIndices(const PRenderIndexSource* indexSource, uint32_t elementCount)
{
    const uint32_t kind = getStreamKind(indexSource->getIndexType());
    if (kind != kStreamKindUint && kind != kStreamKindUshort && kind != kStreamKindUchar) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const void* indices = indexSource->getIndices();
    if (indices == nullptr && indexSource->getCount() != 0) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t i = 0; i < indexSource->getCount(); ++i) {
        if (readIndex(indices, kind, i) >= elementCount) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Writes the element of each index in order; a strip first gets its first element twice more
// and last its last element twice more, so strips placed one after another join by degenerate
// triangles.
void copyByIndex(const uint8_t* elements, uint32_t size, const PRenderIndexSource* indexSource, bool strip,
                 uint8_t* out)
{
    const void* indices = indexSource->getIndices();
    const uint32_t kind = getStreamKind(indexSource->getIndexType());
    const uint32_t count = indexSource->getCount();
    auto put = [&](uint32_t index) {
        std::memcpy(out, elements + static_cast<size_t>(index) * size, size);
        out += size;
    };
    if (strip) {
        put(readIndex(indices, kind, 0));
        put(readIndex(indices, kind, 0));
    }
    for (uint32_t i = 0; i < count; ++i) {
        put(readIndex(indices, kind, i));
    }
    if (strip) {
        put(readIndex(indices, kind, count - 1));
        put(readIndex(indices, kind, count - 1));
    }
}

template <typename T> std::vector<T*> collectObjects(PDatabase* database)
{
    std::vector<T*> objects;
    for (PDatabaseListableIterator<T> it(database); it.isValid(); it.next()) {
        objects.push_back(it.getCurrent());
    }
    return objects;
}

// Runs `function` on every object of class T of every database, each database held exclusively
// meanwhile (without waiting for a load to be marked done: a database built in code may never be,
// and a running load holds the lock itself); the first failure.
template <typename T, typename Function> PResult forEachObjectOfAllDatabases(Function function)
{
    for (uint32_t id = PDatabaseRegistry::getNextDatabaseId(0); id != 0;
         id = PDatabaseRegistry::getNextDatabaseId(id)) {
        PDatabaseLock hold(id, false);
        if (hold.getDatabase() == nullptr) {
            continue;
        }
        // Collected first: the work files new objects into the database.
        for (T* object : collectObjects<T>(hold.getDatabase())) {
            PResult result = function(object);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult deindexStream(PRenderStream* stream, const PRenderIndexSource* indexSource)
{
    if (stream == nullptr || indexSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    uint32_t elementCount = 0;
    uint8_t* packed = extractStreamData(stream, &elementCount);
    if (packed == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = checkIndices(indexSource, elementCount);
    const uint32_t indexCount = indexSource->getCount();
    const bool strip = indexSource->getPrimitive() == kPrimitiveTriangleStrip && indexCount != 0;
    const uint32_t outCount = indexCount + (strip ? 4 : 0);
    if (result == PE_RESULT_NO_ERROR) {
        const PDataType* dataType = stream->getDataType();
        result = detail::replaceStreamBlock(stream, "deindexedBlock", outCount, dataType, [&](uint8_t* data) {
            copyByIndex(packed, dataType->getSize(), indexSource, strip, data);
        });
    }
    PMemory::freeAligned(packed);
    return result;
}

PResult deindexDataSource(PRenderDataSource* dataSource)
{
    if (dataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PRenderIndexSource* indexSource = dataSource->getIndexSource();
    if (indexSource == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < dataSource->getStreamCount(); ++i) {
        if (PRenderStream* stream = dataSource->getStream(i)) {
            PResult result = deindexStream(stream, indexSource);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    const uint32_t primitive = indexSource->getPrimitive();
    dataSource->setIndexSource(nullptr);
    delete indexSource;
    dataSource->setPrimitive(primitive);
    return PE_RESULT_NO_ERROR;
}

PResult deindexSegmentSet(PSegmentSet* segmentSet)
{
    return detail::forEachSegmentSource(segmentSet, [](PRenderDataSource* source) {
        return source->getStreamCount() != 0 ? deindexDataSource(source) : PE_RESULT_NO_ERROR;
    });
}

PResult deindexAllDatabases()
{
    PResult result = forEachObjectOfAllDatabases<PSegmentSet>(&deindexSegmentSet);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return forEachObjectOfAllDatabases<PRenderStreamInstance>(&rebindRenderInstanceSources);
}

PResult rebindRenderInstanceSources(PRenderStreamInstance* renderStreamInstance)
{
    if (renderStreamInstance == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Setting a source unmaps the shader inputs it fed, so the map is kept aside and put back
    // before it is rebuilt: the instance then links the same streams again, which now name their
    // new blocks.
    const uint32_t inputs = renderStreamInstance->getStreamCount();
    std::vector<PRenderStreamMapEntry> map(inputs);
    for (uint32_t k = 0; k < inputs; ++k) {
        map[k] = renderStreamInstance->getStreamMapEntry(k);
    }
    renderStreamInstance->clearStreamMap();
    const uint32_t n = renderStreamInstance->getSourceCount();
    std::vector<PRenderDataSource*> sources(n);
    for (uint32_t i = 0; i < n; ++i) {
        sources[i] = renderStreamInstance->getSource(i);
    }
    PLinkHandler& handler = getDefaultLinkHandler();
    for (uint32_t i = 0; i < n; ++i) {
        (void)renderStreamInstance->setSource(i, nullptr, handler);
    }
    for (uint32_t i = 0; i < n; ++i) {
        PResult result = renderStreamInstance->setSource(i, sources[i], handler);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    for (uint32_t k = 0; k < inputs; ++k) {
        if (map[k].sourceIndex != PRenderStreamMapEntry::kUnmapped) {
            (void)renderStreamInstance->setStreamMapEntry(k, map[k].sourceIndex, map[k].streamIndex);
        }
    }
    return renderStreamInstance->buildStreamMap();
}

} // namespace Ruviv::Extra
