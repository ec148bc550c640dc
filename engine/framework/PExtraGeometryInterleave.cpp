/*
 * Merges the separate streams of a data source into one new data block in which they share a
 * layout. orderStreams first validates the streams and fixes their order, and that same order then
 * defines the block's layout and drives the copy. Each stream is repointed to the new block only
 * after its elements have been copied. A refusal by orderStreams comes before anything is created
 * or changed.
 */
#include "framework/PExtraGeometry.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "framework/detail/ExtraSegmentSources.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"

#include <cstring>
#include <vector>

namespace Ruviv::Extra {

namespace {

// The source's streams in their new order: every stream in index order, the one of odd element
// size last. 7 for a stream without block data, 5 for differing element counts or a second
// odd-sized stream, 21 without streams.
PResult orderStreams(const PRenderDataSource* source, std::vector<PRenderStream*>& order,
                     uint32_t& elementCount)
{
    // Holds back the one stream of odd element size until the end. Sizes 12, 3 and 8 come out as
    // 12, 8, 3, so the sizes ahead of each stream add up to an even number.
    PRenderStream* odd = nullptr;
    for (uint32_t i = 0; i < source->getStreamCount(); ++i) {
        PRenderStream* stream = source->getStream(i);
        if (stream == nullptr) {
            continue;
        }
        if (getStreamBlockDescription(stream) == nullptr || stream->getData() == nullptr) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        // True once an earlier stream has been accepted, in either place; the first one only sets
        // the count that the others must match.
        if (!order.empty() || odd != nullptr) {
            if (stream->getElementCount() != elementCount) {
                return PE_RESULT_INVALID_ARGUMENT;
            }
        }
        elementCount = stream->getElementCount();
        if (stream->getDataType()->getSize() % 2 == 0) {
            order.push_back(stream);
        } else if (odd == nullptr) {
            odd = stream;
        } else {
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    if (odd != nullptr) {
        order.push_back(odd);
    }
    // A source whose stream slots are all null ends here too, the same as one with no slots.
    return order.empty() ? PE_RESULT_NOT_INITIALIZED : PE_RESULT_NO_ERROR;
}

} // namespace

PResult interleaveDataSource(PRenderDataSource* dataSource)
{
    if (dataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::vector<PRenderStream*> order;
    uint32_t elementCount = 0;
    PResult result = orderStreams(dataSource, order, elementCount);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    std::vector<PDataBlockStreamType> definitions;
    // Built in the sequence of `order`, because the copy loop below pairs order[i] with stream i
    // of the block.
    for (const PRenderStream* stream : order) {
        definitions.push_back(PDataBlockStreamType{stream->getDataType()->getId(), stream->getRenderType()});
    }
    PDatabase* database = dataSource->getDatabase();
    PDataBlock* block = nullptr;
    PUniqueName name(database, "interleavedBlock");
    result = name.c_str() != nullptr ? database->createObject(name.c_str(), block) : PE_RESULT_OUT_OF_MEMORY;
    if (result == PE_RESULT_NO_ERROR) {
        result = block->setStreamsFromTypes(elementCount, static_cast<uint32_t>(definitions.size()),
                                            definitions.data());
    }
    if (result != PE_RESULT_NO_ERROR) {
        // `block` is still null if the name or the object could not be made, and deleting null
        // does nothing.
        delete block;
        return result;
    }
    uint8_t* data = block->getData();
    for (uint32_t i = 0; i < order.size() && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderStream* stream = order[i];
        const PDataBlockStream* to = block->getStream(i);
        const uint32_t size = stream->getDataType()->getSize();
        const uint32_t fromStride = getStreamStride(stream);
        // Address and stride must be read before setDataBlock, since afterwards the stream refers
        // to the new block.
        const uint8_t* from = stream->getData();
        // Both sides step by their own stride, so the input may itself be interleaved. With offset
        // 12 and stride 24, element 2 is written at byte 60.
        for (uint32_t e = 0; e < elementCount; ++e) {
            std::memcpy(data + to->offset + static_cast<size_t>(e) * to->stride,
                        from + static_cast<size_t>(e) * fromStride, size);
        }
        // A failure here ends the loop, but streams already moved keep using the new block, so it
        // is not deleted on this path.
        result = stream->setDataBlock(block, static_cast<int32_t>(i), getDefaultLinkHandler());
    }
    return result;
}

PResult interleaveSegmentSet(PSegmentSet* segmentSet)
{
    // Sources without streams are not filtered out here, unlike in deindexSegmentSet; for them the
    // callback returns PE_RESULT_NOT_INITIALIZED.
    return detail::forEachSegmentSource(segmentSet, &interleaveDataSource);
}

} // namespace Ruviv::Extra
