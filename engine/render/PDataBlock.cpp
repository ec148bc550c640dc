/*
 * Keeps one buffer of elements with stream definitions that say where each stream lies in it, and
 * moves both to and from files, clones and the render interface. setStreams derives an interleaved
 * layout and sizes the buffer; load takes the layout from the file, checks it against the size and
 * only then reads the bytes. Files hold 2- and 4-byte words reversed, so loading and saving both
 * go through swapStreamBytes, which needs the definitions first. The owned flag decides whether a
 * buffer is freed or merely forgotten.
 */
#include "render/PDataBlock.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/PRenderInterface.h"
#include "render/PRenderType.h"

#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// The descriptor tables below carry the addresses of these ids, and load and save pass the ids to
// the parser; they must not be used as constants.
uint32_t streamCountAttributeId = 0;
uint32_t sizeAttributeId = 0;
uint32_t elementCountAttributeId = 0;
uint32_t dataTypeAttributeId = 0;
uint32_t renderTypeAttributeId = 0;
uint32_t strideAttributeId = 0;
uint32_t offsetAttributeId = 0;

const PAttributeDescriptor kDataBlockAttributes[] = {
    {"streamCount", &streamCountAttributeId, PAttributeType::Integer},
    {"size", &sizeAttributeId, PAttributeType::Integer},
    {"elementCount", &elementCountAttributeId, PAttributeType::Integer},
};
const PAttributeDescriptor kStreamAttributes[] = {
    {"dataType", &dataTypeAttributeId, PAttributeType::String},
    {"renderType", &renderTypeAttributeId, PAttributeType::String},
    {"stride", &strideAttributeId, PAttributeType::Integer},
    {"offset", &offsetAttributeId, PAttributeType::Integer},
};

// One work buffer for the whole process. The size is non-zero only while the pointer is set, and
// the flag tells memory made by setProcessBuffer from memory its caller supplied.
uint8_t* processBuffer = nullptr;
uint32_t processBufferSize = 0;
bool processBufferOwned = false;

// Bytes from the start of the data to the end of the stream's last element.
uint64_t streamExtent(const PDataBlockStream& stream, uint32_t elementCount)
{
    // Without this test elementCount - 1 would wrap to 4294967295.
    if (elementCount == 0) {
        return 0;
    }
    // Computed in 64 bits so that large file values cannot wrap back under the size. Offset 12,
    // stride 24, 10 elements of 12 bytes: 12 + 9 * 24 + 12 = 240.
    return uint64_t{stream.offset} + uint64_t{elementCount - 1} * stream.stride + stream.dataType->getSize();
}

uint16_t byteSwapped(uint16_t word)
{
    return __builtin_bswap16(word);
}

uint32_t byteSwapped(uint32_t word)
{
    return __builtin_bswap32(word);
}

template <typename Word> void swapWord(uint8_t* at)
{
    Word word;
    // Copied out and back because a stream's offset and stride may put the word at an unaligned
    // address.
    std::memcpy(&word, at, sizeof(Word));
    word = byteSwapped(word);
    std::memcpy(at, &word, sizeof(Word));
}

// Reverses the bytes of `words` words from `first`.
template <typename Word> void swapRun(uint8_t* first, uint64_t words)
{
    for (uint64_t w = 0; w < words; ++w) {
        swapWord<Word>(first + w * sizeof(Word));
    }
}

// Reverses the bytes of the first kWords words of each of elementCount elements, stride bytes
// apart; the fixed word count lets the compiler unroll the element.
template <typename Word, uint32_t kWords> void swapElements(uint8_t* first, uint32_t elementCount, uint32_t stride)
{
    for (uint32_t e = 0; e < elementCount; ++e) {
        uint8_t* element = first + uint64_t{e} * stride;
        for (uint32_t w = 0; w < kWords; ++w) {
            swapWord<Word>(element + w * sizeof(Word));
        }
    }
}

// Reverses the bytes of the first wordCount words of each of elementCount elements, stride bytes
// apart. Elements that follow one another without a gap are one run of words; the usual short
// elements of interleaved streams go through an unrolled loop.
template <typename Word> void swapElementWords(uint8_t* first, uint32_t elementCount, uint32_t stride, uint32_t wordCount)
{
    // Three 4-byte words at stride 12 leave no gap, so 100 elements become one run of 300 words.
    // At stride 24 the same element goes through case 3, and the 12 bytes between elements stay
    // untouched.
    if (stride == wordCount * sizeof(Word)) {
        swapRun<Word>(first, uint64_t{elementCount} * wordCount);
        return;
    }
    switch (wordCount) {
    case 1:
        swapElements<Word, 1>(first, elementCount, stride);
        return;
    case 2:
        swapElements<Word, 2>(first, elementCount, stride);
        return;
    case 3:
        swapElements<Word, 3>(first, elementCount, stride);
        return;
    case 4:
        swapElements<Word, 4>(first, elementCount, stride);
        return;
    default:
        for (uint32_t e = 0; e < elementCount; ++e) {
            swapRun<Word>(first + uint64_t{e} * stride, wordCount);
        }
    }
}

} // namespace

PClassDescriptor PDataBlock::classDescriptor("DATABLOCK", &createInstance<PDataBlock>,
                                             &PRenderInterfaceBound::classDescriptor, kDataBlockAttributes,
                                             sizeof(kDataBlockAttributes) / sizeof(kDataBlockAttributes[0]));
PClassDescriptor PDataBlock::streamClass("DATABLOCKSTREAM", nullptr, nullptr, kStreamAttributes,
                                         sizeof(kStreamAttributes) / sizeof(kStreamAttributes[0]));
PClassDescriptor PDataBlock::dataClass("DATABLOCKDATA", nullptr, nullptr, nullptr, 0);

// Both pointers start at null types instead of null, so a fresh stream can be asked for its size
// and name without a test.
PDataBlockStream::PDataBlockStream() : renderType(&PRenderType::null), dataType(getRenderDataType(kDataTypeNull)) {}

PDataBlock::PDataBlock(PDatabase* database, const char* name) : PRenderInterfaceBound(database, name) {}

PDataBlock::~PDataBlock()
{
    // Bindings go first, while the buffer and streams still exist. In the base destructor a
    // virtual call would no longer reach this class's overrides.
    releaseBindings();
    freeBuffer();
    PMemory::freeAligned(streams);
}

void PDataBlock::freeBuffer()
{
    // External memory belongs to whoever attached it, so only the pointer is dropped. The size is
    // left alone; callers that change it set it themselves.
    if (owned) {
        PMemory::freeAligned(data);
    }
    data = nullptr;
    owned = false;
}

PResult PDataBlock::setStreamCount(uint32_t n)
{
    // An equal count keeps the present definitions; any other count discards them all and starts
    // from defaults.
    if (n == streamCount) {
        return PE_RESULT_NO_ERROR;
    }
    PDataBlockStream* fresh = nullptr;
    if (n != 0) {
        // The new array is complete before the old one is freed, so running out of memory leaves
        // the block as it was.
        void* block = PMemory::allocate(size_t{n} * sizeof(PDataBlockStream));
        if (block == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        fresh = static_cast<PDataBlockStream*>(block);
        for (uint32_t i = 0; i < n; ++i) {
            new (fresh + i) PDataBlockStream();
        }
    }
    PMemory::freeAligned(streams);
    streams = fresh;
    streamCount = n;
    return PE_RESULT_NO_ERROR;
}

PResult PDataBlock::setDataSize(uint32_t bytes)
{
    const bool sizeChanged = bytes != size;
    if (hasLocalData()) {
        // A new buffer is made even when the size is unchanged, and the old contents are not
        // carried over. It is allocated before the old one is freed, so a failure changes nothing.
        auto* buffer = static_cast<uint8_t*>(detail::allocateLocalBlock(bytes));
        if (buffer == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        freeBuffer();
        data = buffer;
        owned = true;
        markBindingsDirty(true, sizeChanged);
    } else if (sizeChanged) {
        // Without local data there is no buffer to replace; only the size is recorded, for
        // allocateLocalData to use later.
        markBindingsDirty(false, true);
    }
    size = bytes;
    return PE_RESULT_NO_ERROR;
}

// Takes ownership of buffer, which must hold size bytes and must not be the present buffer, as
// that is freed first. The size stays, so bindings are told only of new data.
void PDataBlock::adoptBuffer(uint8_t* buffer)
{
    freeBuffer();
    data = buffer;
    owned = true;
    markBindingsDirty(true, false);
}

PResult PDataBlock::setStreams(uint32_t count, uint32_t n, const PDataBlockStream* definitions)
{
    if (definitions == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The streams are interleaved, so one element is the sum of the type sizes and every stream
    // shares that stride. The sum is kept in 64 bits for the range test below, which comes before
    // anything is changed.
    uint64_t stride = 0;
    for (uint32_t i = 0; i < n; ++i) {
        stride += definitions[i].dataType->getSize();
    }
    if (stride * count > UINT32_MAX) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PResult result = setStreamCount(n);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Types of 12 and 8 bytes give stride 20 and offsets 0 and 12; with 100 elements the buffer
    // takes 2000 bytes. The stride and offset in the caller's definitions are ignored.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        streams[i].renderType = definitions[i].renderType;
        streams[i].dataType = definitions[i].dataType;
        streams[i].offset = offset;
        streams[i].stride = static_cast<uint32_t>(stride);
        offset += definitions[i].dataType->getSize();
    }
    result = setDataSize(static_cast<uint32_t>(stride * count));
    // The element count follows only once the buffer has its new size.
    if (result == PE_RESULT_NO_ERROR) {
        elementCount = count;
    }
    return result;
}

PResult PDataBlock::setStreamsFromTypes(uint32_t count, uint32_t n, const PDataBlockStreamType* pairs)
{
    if (pairs == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The extra byte keeps the request above zero when n is 0, so a null result can only mean that
    // memory ran out.
    auto* definitions = static_cast<PDataBlockStream*>(PMemory::allocate(size_t{n} * sizeof(PDataBlockStream) + 1));
    if (definitions == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < n && result == PE_RESULT_NO_ERROR; ++i) {
        new (definitions + i) PDataBlockStream();
        definitions[i].dataType = getRenderDataType(pairs[i].dataTypeId);
        definitions[i].renderType = pairs[i].renderType;
        // setStreams calls the data type without testing it, so an unknown id has to be caught
        // here. The loop stops at the first bad pair, before the block has been touched.
        if (definitions[i].dataType == nullptr || definitions[i].renderType == nullptr) {
            result = PE_RESULT_INVALID_ARGUMENT;
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = setStreams(count, n, definitions);
    }
    PMemory::freeAligned(definitions);
    return result;
}

// A single stream is packed without gaps: its offset is 0 and its stride is the size of dataType,
// which must not be null.
PResult PDataBlock::initSingleStream(uint32_t count, const PDataType* dataType, const PRenderType* renderType)
{
    PDataBlockStream definition;
    definition.dataType = dataType;
    definition.renderType = renderType;
    return setStreams(count, 1, &definition);
}

PResult PDataBlock::setStreamRenderType(uint32_t i, const PRenderType* renderType)
{
    if (i >= streamCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Null is accepted here, unlike for a data type; save then leaves the attribute out.
    streams[i].renderType = renderType;
    return PE_RESULT_NO_ERROR;
}

PResult PDataBlock::setStreamDataType(uint32_t i, const PDataType* dataType)
{
    // A null type is refused because the extent, swap and save code call it without a test. The
    // range error wins when both arguments are bad.
    if (i >= streamCount || dataType == nullptr) {
        return i >= streamCount ? PE_RESULT_OUT_OF_RANGE : PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    streams[i].dataType = dataType;
    return PE_RESULT_NO_ERROR;
}

PResult PDataBlock::setStreamLayout(uint32_t i, uint32_t stride, uint32_t offset)
{
    if (i >= streamCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The values are stored as given, without a test against the buffer. swapStreamBytes skips a
    // stream that passes the end, but other users depend on the caller's numbers.
    streams[i].stride = stride;
    streams[i].offset = offset;
    return PE_RESULT_NO_ERROR;
}

void PDataBlock::attachExternalData(void* memory, uint32_t bytes)
{
    const bool sizeChanged = bytes != size;
    // Frees an owned buffer and clears the flag, so the attached memory is never freed by this
    // block. The memory must stay valid while attached and must not be the buffer being freed.
    freeBuffer();
    data = static_cast<uint8_t*>(memory);
    size = bytes;
    markBindingsDirty(true, sizeChanged);
}

uint8_t* PDataBlock::getData()
{
    (void)getLocalDataManager()->reserveLocalData(this, data);
    // The manager's result does not matter here: the caller gets the current pointer, null when
    // there is no buffer.
    return data;
}

bool PDataBlock::streamsFitData() const
{
    // Each stream is tested by itself with the shared element count; with no elements every extent
    // is 0 and fits.
    for (uint32_t i = 0; i < streamCount; ++i) {
        if (streamExtent(streams[i], elementCount) > size) {
            return false;
        }
    }
    return true;
}

PResult PDataBlock::swapStreamBytes(uint8_t* buffer) const
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Swapping twice restores the bytes, which lets load and save share this method. The buffer is
    // passed in so that save can work on a copy; it must hold size bytes.
    for (uint32_t i = 0; i < streamCount; ++i) {
        const PDataBlockStream& stream = streams[i];
        const uint32_t componentSize = stream.dataType->getComponentSize();
        const uint32_t componentCount = stream.dataType->getComponentCount();
        // Other component sizes keep their bytes as they are. A stream is also skipped when it
        // passes the end of the data, or when its components would not fit its type, such as 4
        // components of 4 bytes in a 12-byte type.
        if ((componentSize != 2 && componentSize != 4) || streamExtent(stream, elementCount) > size ||
            uint64_t{componentSize} * componentCount > stream.dataType->getSize()) {
            continue;
        }
        if (componentSize == 2) {
            swapElementWords<uint16_t>(buffer + stream.offset, elementCount, stream.stride, componentCount);
        } else {
            swapElementWords<uint32_t>(buffer + stream.offset, elementCount, stream.stride, componentCount);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDataBlock::load(PParser& parser)
{
    int32_t countValue = 0;
    int32_t elementValue = 0;
    int32_t sizeValue = 0;
    if (!parser.getAttributeValue(streamCountAttributeId, &countValue) ||
        !parser.getAttributeValue(elementCountAttributeId, &elementValue) ||
        !parser.getAttributeValue(sizeAttributeId, &sizeValue)) {
        printf("PDataBlock::load : a data block needs \"streamCount\", \"elementCount\" and \"size\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    elementCount = static_cast<uint32_t>(elementValue);
    // The buffer is made once its bytes are read (loadData), so a size the file does not hold
    // costs no memory; without local data only the size is kept.
    size = static_cast<uint32_t>(sizeValue);
    PResult result = PRenderInterfaceBound::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        // A negative count turns into a huge one, but loadStreams stops at the first stream
        // element that is missing.
        result = loadStreams(parser, static_cast<uint32_t>(countValue));
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Checked before a buffer is made, so a bad layout costs no memory and swapStreamBytes later
    // finds every stream within the data.
    if (!streamsFitData()) {
        printf("PDataBlock::load : %s: a stream passes the end of its %u bytes of data\n", getName(), size);
        return PE_RESULT_CORRUPT_DATA;
    }
    if (!hasLocalData()) {
        return PE_RESULT_NO_ERROR;
    }
    // save writes no data element for an empty block, so none is expected here.
    if (size == 0) {
        return setDataSize(0);
    }
    return loadData(parser);
}

// The definitions come one DATABLOCKSTREAM element each; they are gathered before the block's
// array is made, so a count the file does not back allocates nothing.
PResult PDataBlock::loadStreams(PParser& parser, uint32_t count)
{
    detail::PGrowingArray<PDataBlockStream> read;
    for (uint32_t i = 0; i < count; ++i) {
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&streamClass)) {
            printf("PDataBlock::load : %s: stream %u of %u is missing\n", getName(), i, count);
            return PE_RESULT_CORRUPT_DATA;
        }
        PDataBlockStream stream;
        const char* text = nullptr;
        // An absent or unknown render type is no error: the stream keeps the null render type. A
        // data type is required, because the layout cannot be measured without its size.
        if (parser.readStringAttribute(renderTypeAttributeId, text)) {
            if (const PRenderType* renderType = PRenderType::findRenderType(text)) {
                stream.renderType = renderType;
            }
        }
        int32_t stride = 0;
        int32_t offset = 0;
        const char* typeName = nullptr;
        const PDataType* dataType = nullptr;
        if (parser.readStringAttribute(dataTypeAttributeId, typeName)) {
            dataType = getRenderDataType(findRenderDataTypeId(typeName));
        }
        if (!parser.getAttributeValue(strideAttributeId, &stride) ||
            !parser.getAttributeValue(offsetAttributeId, &offset) || dataType == nullptr) {
            printf("PDataBlock::load : %s: stream %u needs \"stride\", \"offset\" and a known \"dataType\"\n",
                   getName(), i);
            return PE_RESULT_CORRUPT_DATA;
        }
        stream.dataType = dataType;
        stream.stride = static_cast<uint32_t>(stride);
        stream.offset = static_cast<uint32_t>(offset);
        if (!read.append(stream)) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // Moves the parser on, so that the next pass, or loadData after the last one, finds its
        // own element current.
        PResult result = detail::advance(parser, 2, "PDataBlock::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // The block's own array changes only after every definition was read, so an error above leaves
    // it as it was. The copy is skipped for a count of 0, where the array is null.
    PResult result = setStreamCount(count);
    if (result == PE_RESULT_NO_ERROR && count != 0) {
        std::memcpy(static_cast<void*>(streams), read.getData(), size_t{count} * sizeof(PDataBlockStream));
    }
    return result;
}

PResult PDataBlock::loadData(PParser& parser)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&dataClass)) {
        printf("PDataBlock::load : %s: DATABLOCKDATA of %u bytes is missing\n", getName(), size);
        return PE_RESULT_CORRUPT_DATA;
    }
    uint8_t* buffer = nullptr;
    // Read as plain bytes, because the word size differs from stream to stream; the reversal is
    // done afterwards from the definitions.
    PResult result = detail::readLocalBlock(parser, getRenderDataType(kDataTypeUchar), size, buffer);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Adopted only after a full read, so a failed one keeps the former buffer. The swap then works
    // in place on the block's own memory.
    adoptBuffer(buffer);
    (void)swapStreamBytes(data);
    return detail::advance(parser, 2, "PDataBlock::load", getName());
}

PResult PDataBlock::save(PParser& parser)
{
    const auto countValue = static_cast<int32_t>(streamCount);
    const auto sizeValue = static_cast<int32_t>(size);
    const auto elementValue = static_cast<int32_t>(elementCount);
    PResult result = parser.setAttributeValue(streamCountAttributeId, PAttributeType::Integer, &countValue);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(sizeAttributeId, PAttributeType::Integer, &sizeValue);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(elementCountAttributeId, PAttributeType::Integer, &elementValue);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInterfaceBound::save(parser);
    }
    for (uint32_t i = 0; i < streamCount && result == PE_RESULT_NO_ERROR; ++i) {
        const PDataBlockStream& stream = streams[i];
        // load finds a data type by its name, so a nameless one could not be read back.
        if (stream.dataType->getName() == nullptr) {
            return PE_RESULT_NOT_INITIALIZED;
        }
        const auto offset = static_cast<int32_t>(stream.offset);
        const auto stride = static_cast<int32_t>(stream.stride);
        result = parser.beginElement(&streamClass);
        // The render type is optional in the file: without a name the attribute is left out, and
        // load falls back to the null type.
        if (result == PE_RESULT_NO_ERROR && stream.renderType != nullptr && stream.renderType->getName() != nullptr) {
            result = parser.setAttributeValue(renderTypeAttributeId, PAttributeType::String,
                                              stream.renderType->getName());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(dataTypeAttributeId, PAttributeType::String, stream.dataType->getName());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(offsetAttributeId, PAttributeType::Integer, &offset);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(strideAttributeId, PAttributeType::Integer, &stride);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    // The data element is written only when there are bytes in memory; otherwise the file ends
    // with the definitions and the size.
    if (result != PE_RESULT_NO_ERROR || !hasLocalData() || data == nullptr || size == 0) {
        return result;
    }
    result = parser.beginElement(&dataClass);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The file holds the bytes swapped; the copy keeps memory in its own order.
    auto* copy = static_cast<uint8_t*>(PMemory::allocate(size));
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(copy, data, size);
    (void)swapStreamBytes(copy);
    result = parser.writeData(getRenderDataType(kDataTypeUchar), copy, size);
    PMemory::freeAligned(copy);
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&dataClass) : result;
}

PResult PDataBlock::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInterfaceBound::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PDataBlock*>(clone);
    // The clone gets its own stream array, while the type pointers copied into it are shared with
    // the source.
    result = copy->setStreamCount(streamCount);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    for (uint32_t i = 0; i < streamCount; ++i) {
        copy->streams[i] = streams[i];
    }
    copy->elementCount = elementCount;
    // The clone gets a buffer of its own even when the source uses external memory. It may have
    // none, when it keeps no local data, so both pointers are tested before the copy.
    result = copy->setDataSize(size);
    if (result == PE_RESULT_NO_ERROR && data != nullptr && copy->data != nullptr) {
        std::memcpy(copy->data, data, size);
    }
    return result;
}

// This and the two methods below choose the data block calls of the render interface, so the base
// class can handle bindings without knowing which kind of resource it holds.
PRenderInterfaceBoundData* PDataBlock::createRenderInterfaceData(PRenderInterface& renderInterface)
{
    return renderInterface.createDataBlockData(this);
}

PRenderInterfaceBoundData* PDataBlock::updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                                 PRenderInterfaceBoundData* handle, uint32_t dirtyMask)
{
    return renderInterface.updateDataBlockData(this, handle, dirtyMask);
}

void PDataBlock::releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle)
{
    renderInterface.releaseDataBlockData(handle);
}

PResult PDataBlock::allocateLocalData()
{
    // The size survives freeLocalData and a load without local data, so it is enough to make the
    // buffer again; its contents have to be filled in anew.
    return size != 0 ? setDataSize(size) : PE_RESULT_NO_ERROR;
}

void PDataBlock::freeLocalData()
{
    // Only an owned buffer is released; an attached one is just forgotten. Size and streams stay,
    // so allocateLocalData can bring the buffer back.
    if (data != nullptr && owned) {
        releaseLocalBlock(data);
    }
    data = nullptr;
    owned = false;
}

PResult setProcessBuffer(uint32_t size, void* memory)
{
    // The former buffer goes before the new one is made, so pointers from getProcessBuffer end
    // here, and after a failed allocation there is no buffer at all.
    if (processBufferOwned) {
        PMemory::freeAligned(processBuffer);
    }
    processBuffer = nullptr;
    processBufferOwned = false;
    processBufferSize = 0;
    if (size == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // Supplied memory is used as it is and never freed here, so it must outlast its use; only
    // memory made below gets the local block alignment and the owned flag.
    if (memory != nullptr) {
        processBuffer = static_cast<uint8_t*>(memory);
    } else {
        processBuffer = static_cast<uint8_t*>(PMemory::allocateAligned(size, detail::kLocalBlockAlignment));
        if (processBuffer == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        processBufferOwned = true;
    }
    // Set last, so the size stays 0 when the allocation fails.
    processBufferSize = size;
    return PE_RESULT_NO_ERROR;
}

void* getProcessBuffer()
{
    // Null until setProcessBuffer has succeeded with a non-zero size.
    return processBuffer;
}

uint32_t getProcessBufferSize()
{
    return processBufferSize;
}

} // namespace Ruviv
