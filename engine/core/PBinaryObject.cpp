/*
 * Holds a block of raw bytes as a database object and loads, saves and clones it. The bytes are in
 * one of three states, told by owned and piece: borrowed from a caller, owned on the heap, or
 * owned as a piece of the parser's blocks. freeData releases them accordingly, and setData and
 * readBytes go through it before they put new bytes in place. In a file, the size is an attribute
 * of the object and the bytes follow in a "BINARYDATA" element.
 */
#include "core/PBinaryObject.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// Passed by address to the attribute table below; load and save name the attribute by this id.
uint32_t binaryDataSizeAttributeId = 0;
const PAttributeDescriptor kBinaryObjectAttributes[] = {
    {"binaryDataSize", &binaryDataSizeAttributeId, PAttributeType::Integer},
};

// The first block a read buffer gets; it doubles as the bytes arrive.
constexpr size_t kFirstReadBlock = 65536;

} // namespace

PClassDescriptor PBinaryObject::classDescriptor("BINARYOBJECT", &createInstance<PBinaryObject>,
                                                &PObject::classDescriptor, kBinaryObjectAttributes,
                                                sizeof(kBinaryObjectAttributes) /
                                                    sizeof(kBinaryObjectAttributes[0]));
// Has no create function, as it stands for no object: load and save use it only to recognise and
// write the element around the bytes.
PClassDescriptor PBinaryObject::binaryDataClass("BINARYDATA", nullptr, nullptr, nullptr, 0);

PBinaryObject::PBinaryObject(PDatabase* database, const char* name) : PObject(database, name) {}

PBinaryObject::~PBinaryObject()
{
    freeData();
}

// Picks the release that matches where the bytes came from; borrowed bytes are just forgotten. All
// four fields are reset, so a second call does nothing.
void PBinaryObject::freeData()
{
    if (owned && piece) {
        PParser::releaseLoadedPiece(data);
    } else if (owned) {
        PMemory::freeAligned(data);
    }
    data = nullptr;
    size = 0;
    owned = false;
    piece = false;
}

// The old bytes go first, so buffer must not be the block this object already owns. A buffer
// handed over with takeOwnership must suit PMemory::freeAligned, which later releases it. Without
// a buffer the object allocates newSize bytes for the caller to fill and owns them whatever
// takeOwnership says; if that fails, it is left empty.
PResult PBinaryObject::setData(uint32_t newSize, void* buffer, bool takeOwnership)
{
    freeData();
    if (buffer != nullptr) {
        data = static_cast<uint8_t*>(buffer);
        size = newSize;
        owned = takeOwnership;
        return PE_RESULT_NO_ERROR;
    }
    if (newSize == 0) {
        return PE_RESULT_NO_ERROR;
    }
    data = static_cast<uint8_t*>(PMemory::allocate(newSize));
    if (data == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    size = newSize;
    owned = true;
    return PE_RESULT_NO_ERROR;
}

// The size comes from the file: the buffer grows with the bytes actually read (doubling from
// kFirstReadBlock), so a size that claims more than the file holds costs no more memory than the
// file does.
PResult PBinaryObject::readBytes(PParser& parser, uint32_t count)
{
    const PDataType* uchar = getRenderDataType(kDataTypeUchar);
    // Most buffers of a file are small: they share the parser's blocks instead of a heap call each.
    if (count <= PParser::kLargestLoadedPiece) {
        // When no piece is to be had, the heap path below takes over.
        if (void* bytes = parser.allocateLoadedPiece(count)) {
            PResult result = parser.readData(uchar, bytes, count);
            if (result != PE_RESULT_NO_ERROR) {
                PParser::releaseLoadedPiece(bytes);
                return result;
            }
            // The old bytes are dropped only after the read has succeeded.
            freeData();
            data = static_cast<uint8_t*>(bytes);
            size = count;
            owned = true;
            piece = true;
            return PE_RESULT_NO_ERROR;
        }
    }
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    size_t filled = 0;
    while (filled < count) {
        if (filled == capacity) {
            // Each round fills the buffer completely, so the next must grow it. For 200000 bytes
            // on this path the capacities are 65536, 131072 and 200000, with reads of 65536, 65536
            // and 68928 bytes. The min makes the last buffer exactly count bytes long.
            const size_t grown = std::min<size_t>(count, std::max(kFirstReadBlock, capacity * 2));
            auto* larger = static_cast<uint8_t*>(PMemory::allocate(grown));
            if (larger == nullptr) {
                PMemory::freeAligned(buffer);
                return PE_RESULT_OUT_OF_MEMORY;
            }
            if (filled != 0) {
                std::memcpy(larger, buffer, filled);
            }
            PMemory::freeAligned(buffer);
            buffer = larger;
            capacity = grown;
        }
        const auto chunk = static_cast<uint32_t>(capacity - filled);
        PResult result = parser.readData(uchar, buffer + filled, chunk);
        if (result != PE_RESULT_NO_ERROR) {
            PMemory::freeAligned(buffer);
            return result;
        }
        filled += chunk;
    }
    return setData(count, buffer, true);
}

PResult PBinaryObject::load(PParser& parser)
{
    int32_t declaredSize = 0;
    // Read before PObject::load, which moves the parser on to the element after the object's own
    // content.
    if (!parser.getAttributeValue(binaryDataSizeAttributeId, &declaredSize)) {
        printf("PBinaryObject: element without \"binaryDataSize\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    freeData();
    PResult result = PObject::load(parser);
    // Size 0 is complete without a data element, just as save writes none for it.
    if (result != PE_RESULT_NO_ERROR || declaredSize == 0) {
        return result;
    }
    if (!parser.isCurrentElement(&binaryDataClass)) {
        printf("PBinaryObject: %s has no \"BINARYDATA\" for its %u bytes\n", getName(),
               static_cast<uint32_t>(declaredSize));
        return PE_RESULT_CORRUPT_DATA;
    }
    result = readBytes(parser, static_cast<uint32_t>(declaredSize));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Two steps take the parser on from the data element; if one fails, the parser's status tells
    // whether that is an error.
    if (!parser.nextElement(true) || !parser.nextElement(true)) {
        return parser.getStatus();
    }
    return PE_RESULT_NO_ERROR;
}

PResult PBinaryObject::save(PParser& parser)
{
    // A size above 2147483647 turns negative here and is turned back by the cast in load:
    // 3000000000 is stored as -1294967296.
    const auto declaredSize = static_cast<int32_t>(size);
    PResult result =
        parser.setAttributeValue(binaryDataSizeAttributeId, PAttributeType::Integer, &declaredSize);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result != PE_RESULT_NO_ERROR || size == 0) {
        return result;
    }
    result = parser.beginElement(&binaryDataClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(getRenderDataType(kDataTypeUchar), data, size);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.endElement(&binaryDataClass);
    }
    return result;
}

PResult PBinaryObject::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PBinaryObject*>(clone);
    // The copy gets a block of its own even when this object only borrows its bytes, so neither
    // depends on the other's lifetime.
    result = copy->setData(size, nullptr, false);
    if (result == PE_RESULT_NO_ERROR && size != 0) {
        std::memcpy(copy->data, data, size);
    }
    return result;
}

} // namespace Ruviv
