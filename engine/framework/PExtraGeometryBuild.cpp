/*
 * Builds and tears down mesh data: a segment set with one data source, its streams, a data block
 * per stream and an optional index source. Creation checks its arguments first, then makes objects
 * step by step, and each failing step deletes what was made so far. Blocks are not deleted along
 * with the streams that name them, so teardown detaches the streams, gathers each block once and
 * deletes the blocks itself. The small functions at the end select and describe the sub-stream
 * that a stream reads from its block.
 */
#include "framework/PExtraGeometry.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "framework/detail/ExtraStreamBlocks.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Ruviv::Extra {

namespace {

// Runs before any object exists, so a bad definition needs no cleanup. A streamCount of 0 passes,
// as the loop then has nothing to check.
PResult checkDefinitions(const char* name, uint32_t elementCount, uint32_t streamCount,
                         const StreamDefinition* definitions)
{
    if (name == nullptr || definitions == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (elementCount == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < streamCount; ++i) {
        if (getRenderDataType(definitions[i].dataTypeId) == nullptr || definitions[i].renderType == nullptr) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The index type id is not checked beforehand: its table entry goes to setIndexFormat, whose
// failure deletes the new object and resets the pointer, so the caller has nothing to clean up.
PResult createIndexSource(PDatabase* database, uint32_t indexCount, uint32_t indexDataTypeId,
                          uint32_t primitive, PRenderIndexSource*& indexSource)
{
    PUniqueName name(database, "indexSource");
    if (name.c_str() == nullptr || database->createObject(name.c_str(), indexSource) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    PResult result = indexSource->setIndexFormat(getRenderDataType(indexDataTypeId), indexCount, primitive);
    if (result != PE_RESULT_NO_ERROR) {
        delete indexSource;
        indexSource = nullptr;
    }
    return result;
}

// Stops at the first failure and leaves the streams handled so far in place; the caller deletes
// the whole source with its blocks.
PResult defineStreams(PRenderDataSource* source, uint32_t elementCount, uint32_t streamCount,
                      const StreamDefinition* definitions)
{
    PResult result = source->setStreamCount(streamCount, false);
    for (uint32_t i = 0; i < streamCount && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderStream* stream = source->getStream(i);
        PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
        if (block == nullptr) {
            continue;
        }
        result = block->initSingleStream(elementCount, getRenderDataType(definitions[i].dataTypeId),
                                         definitions[i].renderType);
        if (result == PE_RESULT_NO_ERROR) {
            // The sub-stream index is checked against the block's stream count, so the block has
            // to be initialised first. It then holds a single stream, whose index is 0.
            result = setStreamSubStream(stream, 0);
        }
    }
    return result;
}

// The data blocks of the sources being deleted, each once. A mesh has a few: they are kept in place
// without a heap block, and only a set with more than kInline of them spills the rest into a vector.
class BlockList
{
public:
    // Searches both stores linearly before adding, so a block shared by several streams, as in an
    // interleaved mesh, is held once and later deleted once. With 20 distinct blocks, 16 stay
    // inline and 4 go to the vector.
    void addOnce(PDataBlock* block)
    {
        if (std::find(inlineBlocks, inlineBlocks + inlineCount, block) != inlineBlocks + inlineCount ||
            std::find(overflow.begin(), overflow.end(), block) != overflow.end()) {
            return;
        }
        if (inlineCount < kInline) {
            inlineBlocks[inlineCount++] = block;
        } else {
            overflow.push_back(block);
        }
    }
    // The streams must already be detached, or they would keep pointers to deleted blocks.
    // Emptying the list at the end means a second call deletes nothing.
    void deleteAll()
    {
        for (size_t i = 0; i < inlineCount; ++i) {
            delete inlineBlocks[i];
        }
        for (PDataBlock* block : overflow) {
            delete block;
        }
        inlineCount = 0;
        overflow.clear();
    }

private:
    static constexpr size_t kInline = 16;
    PDataBlock* inlineBlocks[kInline] = {};
    size_t inlineCount = 0;
    std::vector<PDataBlock*> overflow;
};

// Detaches every stream of the source from its data block and adds each block once to `blocks`.
void detachBlocks(PRenderDataSource* source, BlockList& blocks)
{
    for (uint32_t j = 0; j < source->getStreamCount(); ++j) {
        PRenderStream* stream = source->getStream(j);
        // Fetched before the detach below, which drops the stream's link to it.
        PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
        if (block == nullptr) {
            continue;
        }
        (void)stream->setDataBlock(nullptr, -1, getDefaultLinkHandler());
        blocks.addOnce(block);
    }
}

// Deletes the source with its streams and index source, and the data blocks its streams named.
void deleteSourceAndBlocks(PRenderDataSource* source)
{
    BlockList blocks;
    // Blocks have to be gathered while the source still exists, since its streams are the only
    // record here of which blocks belong to it.
    detachBlocks(source, blocks);
    delete source;
    blocks.deleteAll();
}

} // namespace

namespace detail {

// Makes a block with the element count and type asked for and the render type of the stream. The
// stream itself must not be null and stays on its old block; pointing it at the new one is left to
// the caller. On failure block is null.
PResult createStreamBlock(const PRenderStream* stream, const char* baseName, uint32_t count,
                          const PDataType* dataType, PDataBlock*& block)
{
    block = nullptr;
    PDatabase* database = stream->getDatabase();
    PUniqueName name(database, "%s", baseName);
    PResult result =
        name.c_str() != nullptr ? database->createObject(name.c_str(), block) : PE_RESULT_OUT_OF_MEMORY;
    if (result == PE_RESULT_NO_ERROR) {
        result = block->initSingleStream(count, dataType, stream->getRenderType());
    }
    // When no name could be made, block is still null and the delete does nothing.
    if (result != PE_RESULT_NO_ERROR) {
        delete block;
        block = nullptr;
    }
    return result;
}

} // namespace detail

PRenderDataSource* createRenderDataSource(PDatabase* database, const char* name, uint32_t elementCount,
                                          uint32_t indexCount, uint32_t indexDataTypeId, uint32_t primitive,
                                          uint32_t streamCount, const StreamDefinition* streamDefinitions,
                                          PResult* result)
{
    PResult local = PE_RESULT_NO_ERROR;
    // An alias for the caller's result or the local one, so each assignment below reports the
    // outcome without further null tests.
    PResult& made = result != nullptr ? *result : local;
    made = database == nullptr ? PE_RESULT_NULL_POINTER_ARGUMENT
                               : checkDefinitions(name, elementCount, streamCount, streamDefinitions);
    if (made != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    PRenderIndexSource* indexSource = nullptr;
    if (indexCount != 0) {
        made = createIndexSource(database, indexCount, indexDataTypeId, primitive, indexSource);
        if (made != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
    }
    PRenderDataSource* source = nullptr;
    made = database->createObject(name, source);
    if (made != PE_RESULT_NO_ERROR) {
        // The index source has no owner yet, so it is deleted by hand; without indices it is null
        // and the delete does nothing.
        delete indexSource;
        return nullptr;
    }
    // With indices the primitive was already given to the index source by createIndexSource. From
    // setIndexSource on, the source owns it, so the cleanup below covers it as well.
    if (indexSource == nullptr) {
        source->setPrimitive(primitive);
    } else {
        source->setIndexSource(indexSource);
    }
    made = defineStreams(source, elementCount, streamCount, streamDefinitions);
    if (made != PE_RESULT_NO_ERROR) {
        deleteSourceAndBlocks(source);
        return nullptr;
    }
    return source;
}

PSegmentSet* createSegmentSet(PDatabase* database, const char* name, uint32_t elementCount,
                              uint32_t indexCount, uint32_t indexDataTypeId, uint32_t primitive,
                              uint32_t streamCount, const StreamDefinition* streamDefinitions,
                              PResult* result)
{
    PResult local = PE_RESULT_NO_ERROR;
    PResult& made = result != nullptr ? *result : local;
    PSegmentSet* set = nullptr;
    made = database == nullptr || name == nullptr ? PE_RESULT_NULL_POINTER_ARGUMENT
                                                  : database->createObject(name, set);
    if (made != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    made = set->setSegmentCount(1);
    PRenderDataSource* source = nullptr;
    if (made == PE_RESULT_NO_ERROR) {
        PUniqueName sourceName(database, "source");
        // If no unique name could be made, the null passed here comes back through made as the
        // null argument code.
        source = createRenderDataSource(database, sourceName.c_str(), elementCount, indexCount,
                                        indexDataTypeId, primitive, streamCount, streamDefinitions, &made);
    }
    if (made == PE_RESULT_NO_ERROR) {
        // Until this succeeds the set does not own the source, so a failure has to delete the
        // source and its blocks separately before the set goes.
        made = set->setRenderDataSource(0, source);
        if (made != PE_RESULT_NO_ERROR) {
            deleteSourceAndBlocks(source);
        }
    }
    if (made != PE_RESULT_NO_ERROR) {
        delete set;
        return nullptr;
    }
    return set;
}

void destroySegmentSet(PSegmentSet* segmentSet)
{
    if (segmentSet == nullptr) {
        return;
    }
    // All streams are detached before any block goes, so no stream of the set ever names a deleted
    // block and a block shared by several streams is deleted once.
    BlockList blocks;
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        // A segment without a data source is skipped.
        if (PRenderDataSource* source = segmentSet->getRenderDataSource(i)) {
            detachBlocks(source, blocks);
        }
    }
    blocks.deleteAll();
    delete segmentSet;
}

PResult setStreamSubStream(PRenderStream* stream, int32_t index)
{
    if (stream == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PDataBlock* block = stream->getDataBlock();
    if (block == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // The sign is tested first, so the cast sees no negative value. For a block of 3 streams, 0 to
    // 2 pass and 3 is refused, while -1 skips the check and goes on to setDataBlock.
    if (index >= 0 && static_cast<uint32_t>(index) >= block->getStreamCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return stream->setDataBlock(block, index, getDefaultLinkHandler());
}

const PDataBlockStream* getStreamBlockDescription(const PRenderStream* stream)
{
    const PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
    // A detached stream has a negative sub-stream, which the cast below would turn into a huge
    // index.
    if (block == nullptr || stream->getSubStream() < 0) {
        return nullptr;
    }
    return block->getStream(static_cast<uint32_t>(stream->getSubStream()));
}

uint32_t getStreamStride(const PRenderStream* stream)
{
    const PDataBlockStream* description = getStreamBlockDescription(stream);
    return description != nullptr ? description->stride : 0;
}

uint32_t getStreamKind(const PDataType* dataType)
{
    if (dataType == nullptr) {
        return kStreamKindNull;
    }
    // The packed type is recognised by its id, because its base type alone would not tell it from
    // the plain unsigned types.
    return dataType->getId() == kDataType11_11_10 ? kStreamKind11_11_10 : dataType->getBaseType();
}

} // namespace Ruviv::Extra
