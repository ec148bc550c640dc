/*
 * Makes and frees the run-time render streams of an instance and the data block behind them.
 * resize is the entry point: it adjusts the list, makes the block if asked, and sets the block's
 * stream count before stream i is linked to the block's stream i. allocateStorage then lays out
 * the memory, which needs the data type of every block stream to be set first. What is made here
 * is excluded from saving and is given the caller's object as owner.
 */
#include "animation/PDynamicStream.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"

namespace Ruviv {

namespace {

constexpr uint32_t kStreamAlignment = 128;

} // namespace

PClassDescriptor PDynamicStream::classDescriptor("DYNAMICSTREAM", &createInstance<PDynamicStream>,
                                                 &PRenderStream::classDescriptor, nullptr, 0);

PDynamicStream::PDynamicStream(PDatabase* database, const char* name) : PRenderStream(database, name) {}

PDynamicStreamArray::~PDynamicStreamArray()
{
    // The streams refer to the block, so they go first.
    deleteStreams(0);
    delete block;
}

PDynamicStream* PDynamicStreamArray::getStream(uint32_t i) const
{
    PDynamicStream* const* entry = streams.get(i);
    return entry != nullptr ? *entry : nullptr;
}

// Entries are nulled but keep their place, so the list length is unchanged and a second pass
// deletes nothing.
void PDynamicStreamArray::deleteStreams(uint32_t from)
{
    for (uint32_t i = from; i < streams.getCount(); ++i) {
        delete *streams.get(i);
        *streams.get(i) = nullptr;
    }
}

PResult PDynamicStreamArray::createBlock(PObject* owner)
{
    PDatabase* database = owner->getDatabase();
    PUniqueName name(database, "dynamicBlock");
    PResult result = database->createObject<PDataBlock>(name.c_str(), block);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The per-frame memory is attached before each draw; the block is never bound on its own.
    block->setAutomaticBind(false);
    block->setSaveDisabled(true);
    return block->setOwner(owner);
}

PResult PDynamicStreamArray::createStream(PObject* owner, uint32_t i)
{
    PDatabase* database = owner->getDatabase();
    PUniqueName name(database, "dynamicStream");
    PDynamicStream* stream = nullptr;
    PResult result = database->createObject<PDynamicStream>(name.c_str(), stream);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    *streams.get(i) = stream;
    // The stream is already in the list, so the set still owns and deletes it when linking or
    // setting the owner fails.
    if (block != nullptr) {
        result = stream->setDataBlock(block, static_cast<int32_t>(i), getDefaultLinkHandler());
    }
    stream->setSaveDisabled(true);
    return result == PE_RESULT_NO_ERROR ? stream->setOwner(owner) : result;
}

PResult PDynamicStreamArray::resize(PObject* owner, uint32_t count, bool withBlock)
{
    const uint32_t current = streams.getCount();
    if (count < current) {
        // The objects must be deleted before the list is cut, as their pointers are lost with the
        // dropped entries.
        deleteStreams(count);
        streams.shrink(count);
        return block != nullptr ? block->setStreamCount(count) : PE_RESULT_NO_ERROR;
    }
    // An equal count changes nothing, whatever withBlock says.
    if (count == current) {
        return PE_RESULT_NO_ERROR;
    }
    // Growing the list first keeps the old streams untouched when memory runs out.
    PResult result = streams.grow(count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // This walk covers the newly added entries as well and relies on them being null.
    deleteStreams(0);
    if (block == nullptr && withBlock) {
        result = createBlock(owner);
    }
    // A block from an earlier call is reused even when withBlock is false.
    if (result == PE_RESULT_NO_ERROR && block != nullptr) {
        result = block->setStreamCount(count);
    }
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = createStream(owner, i);
    }
    return result;
}

PResult PDynamicStreamArray::allocateStorage(PDataBlock& block, uint32_t elementCount, uint32_t limit)
{
    block.setElementCount(elementCount);
    // Kept in 64 bits so that a layout beyond 4 GiB is detected before the offset is narrowed.
    uint64_t offset = 0;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < block.getStreamCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const uint32_t stride = block.getStream(i)->dataType->getSize();
        if (offset > UINT32_MAX) {
            return PE_RESULT_OUT_OF_RANGE;
        }
        result = block.setStreamLayout(i, stride, static_cast<uint32_t>(offset));
        const uint64_t bytes = uint64_t{elementCount} * stride;
        // Rounds up to the alignment: 100 elements with strides 12 and 16 take 1200 and 1600
        // bytes, so the second stream starts at 1280 and the data size is 1280 + 1664 = 2944.
        offset += (bytes + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment;
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (offset > UINT32_MAX) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    result = block.setDataSize(static_cast<uint32_t>(offset));
    if (result == PE_RESULT_NO_ERROR && limit != 0 && offset > limit) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return result;
}

void PDynamicStreamArray::attachExternalStorage(PDataBlock& block, void* memory, uint32_t size)
{
    block.attachExternalData(memory, size);
}

PResult PDynamicStreamArray::setStreamRenderType(PDataBlock& block, uint32_t i, const PRenderType* renderType)
{
    return block.setStreamRenderType(i, renderType);
}

PResult PDynamicStreamArray::setStreamDataType(PDataBlock& block, uint32_t i, const PDataType* dataType)
{
    return block.setStreamDataType(i, dataType);
}

} // namespace Ruviv
