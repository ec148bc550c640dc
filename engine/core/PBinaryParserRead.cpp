#include "core/PBinaryParser.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/detail/PByteOrder.h"
#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PStream.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

constexpr uint64_t kClassEntryBytes = PBinaryParser::kClassEntrySize;
constexpr uint64_t kAttributeEntryBytes = PBinaryParser::kAttributeEntrySize;
constexpr uint64_t kElementHeaderBytes = PBinaryParser::kElementHeaderSize;

// The file a diagnostic names: the database being loaded.
const char* nameOf(const PDatabase* database)
{
    return database != nullptr && database->getName() != nullptr ? database->getName() : "a stream";
}

// Copies a short text of n bytes in a few overlapping word moves: most texts of a file are names of
// a few dozen characters, for which a string move instruction costs more than the copy itself.
void copyShortText(uint8_t* destination, const uint8_t* source, size_t n)
{
    if (n >= 16) {
        for (size_t i = 0; i + 16 <= n; i += 16) {
            std::memcpy(destination + i, source + i, 16);
        }
        std::memcpy(destination + n - 16, source + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(destination, source, 8);
        std::memcpy(destination + n - 8, source + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(destination, source, 4);
        std::memcpy(destination + n - 4, source + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            destination[i] = source[i];
        }
    }
}

// An index listed by the schema and what it maps to, kept until the whole schema is read so that
// the maps are sized by entries actually present in the file.
template <typename T> struct SchemaEntry
{
    uint32_t index;
    const T* target;
};

template <typename T> class SchemaList
{
public:
    SchemaList() = default;
    ~SchemaList() { PMemory::freeAligned(entries); }
    SchemaList(const SchemaList&) = delete;
    SchemaList& operator=(const SchemaList&) = delete;

    bool append(uint32_t index, const T* target)
    {
        if (count == capacity) {
            const uint32_t grown = capacity == 0 ? 64 : capacity * 2;
            auto* block = static_cast<SchemaEntry<T>*>(PMemory::allocate(sizeof(SchemaEntry<T>) * grown));
            if (block == nullptr) {
                return false;
            }
            if (count != 0) {
                std::memcpy(block, entries, sizeof(SchemaEntry<T>) * count);
            }
            PMemory::freeAligned(entries);
            entries = block;
            capacity = grown;
        }
        entries[count++] = {index, target};
        return true;
    }
    uint32_t getCount() const { return count; }
    const SchemaEntry<T>& operator[](uint32_t i) const { return entries[i]; }

private:
    SchemaEntry<T>* entries = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// Fills a map of mapSize entries (indexes 1 .. mapSize - 1) from the listed entries; false when an
// index is listed twice or the map cannot be allocated (result says which).
template <typename T> PResult buildMap(const SchemaList<T>& list, uint32_t mapSize, const T**& map)
{
    map = static_cast<const T**>(PMemory::allocate(sizeof(const T*) * mapSize));
    auto* seen = static_cast<uint8_t*>(PMemory::allocate(mapSize));
    if (map == nullptr || seen == nullptr) {
        PMemory::freeAligned(seen);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memset(map, 0, sizeof(const T*) * mapSize);
    std::memset(seen, 0, mapSize);
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const SchemaEntry<T>& entry = list[i];
        if (seen[entry.index] != 0) {
            result = PE_RESULT_CORRUPT_DATA;
            break;
        }
        seen[entry.index] = 1;
        map[entry.index] = entry.target;
    }
    PMemory::freeAligned(seen);
    return result;
}

} // namespace

void PBinaryParser::freeReaderMaps()
{
    PMemory::freeAligned(classMap);
    PMemory::freeAligned(fileAttributes);
    PMemory::freeAligned(blockCopy);
    classMap = nullptr;
    fileAttributes = nullptr;
    blockCopy = nullptr;
    classMapSize = 0;
    attributeMapSize = 0;
    blockCopySize = 0;
}

PResult PBinaryParser::readExact(void* destination, uint64_t size)
{
    if (size == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (size > UINT32_MAX) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const auto n = static_cast<uint32_t>(size);
    if (destination == nullptr) {
        return stream->skip(n) ? PE_RESULT_NO_ERROR : PE_RESULT_INSUFFICIENT_DATA;
    }
    return stream->read(destination, n) == n ? PE_RESULT_NO_ERROR : PE_RESULT_INSUFFICIENT_DATA;
}

PResult PBinaryParser::readWord(uint32_t& value)
{
    uint8_t bytes[4];
    PResult result = readExact(bytes, 4);
    if (result == PE_RESULT_NO_ERROR) {
        value = detail::loadBigEndian32(bytes);
    }
    return result;
}

// Reads a schema name (length word and characters) into name (kMaxNameLength + 1 bytes), counting
// it off the bytes left.
PResult PBinaryParser::readName(char* name)
{
    uint32_t length = 0;
    PResult result = readWord(length);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (length > kMaxNameLength || length > bytesLeft) {
        printf("PBinaryParser: %s: a schema name of %u bytes (at most %u, %llu left)\n",
               nameOf(getDatabase()), length, kMaxNameLength, static_cast<unsigned long long>(bytesLeft));
        return PE_RESULT_CORRUPT_DATA;
    }
    bytesLeft -= length;
    result = readExact(name, length);
    name[length] = '\0';
    return result;
}

PResult PBinaryParser::readSchema(uint32_t schemaClassCount, uint32_t attributeTableSize)
{
    if (schemaClassCount > bytesLeft / kClassEntryBytes) {
        printf("PBinaryParser: %s: %u schema classes do not fit the file length\n", nameOf(getDatabase()),
               schemaClassCount);
        return PE_RESULT_CORRUPT_DATA;
    }
    SchemaList<PClassDescriptor> classes;
    SchemaList<PAttributeDescriptor> attributes;
    char name[kMaxNameLength + 1];

    for (uint32_t c = 0; c < schemaClassCount; ++c) {
        if (bytesLeft < kClassEntryBytes) {
            return PE_RESULT_CORRUPT_DATA;
        }
        bytesLeft -= 8;
        uint32_t classIndex = 0;
        PResult result = readWord(classIndex);
        if (result == PE_RESULT_NO_ERROR) {
            result = readName(name);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (classIndex == 0 || classIndex > schemaClassCount) {
            printf("PBinaryParser: %s: class index %u of %s outside 1..%u\n", nameOf(getDatabase()),
                   classIndex, name, schemaClassCount);
            return PE_RESULT_CORRUPT_DATA;
        }
        // The end-of-children marker is never an element of a file.
        const PClassDescriptor* descriptor =
            name[0] == '/' ? nullptr : PClassDescriptor::findByElementName(name);
        if (!classes.append(classIndex, descriptor)) {
            return PE_RESULT_OUT_OF_MEMORY;
        }

        uint32_t attributeCountOfClass = 0;
        if (bytesLeft < 4) {
            return PE_RESULT_CORRUPT_DATA;
        }
        bytesLeft -= 4;
        result = readWord(attributeCountOfClass);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (attributeCountOfClass > bytesLeft / kAttributeEntryBytes) {
            return PE_RESULT_CORRUPT_DATA;
        }
        for (uint32_t a = 0; a < attributeCountOfClass; ++a) {
            if (bytesLeft < kAttributeEntryBytes) {
                return PE_RESULT_CORRUPT_DATA;
            }
            bytesLeft -= kAttributeEntryBytes;
            uint32_t attributeIndex = 0;
            result = readWord(attributeIndex);
            if (result == PE_RESULT_NO_ERROR) {
                result = readName(name);
            }
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            if (attributeIndex == 0 || attributeIndex >= attributeTableSize) {
                printf("PBinaryParser: %s: attribute index %u of %s outside 1..%u\n", nameOf(getDatabase()),
                       attributeIndex, name, attributeTableSize == 0 ? 0 : attributeTableSize - 1);
                return PE_RESULT_CORRUPT_DATA;
            }
            const PAttributeDescriptor* record =
                descriptor != nullptr ? descriptor->findAttribute(name) : nullptr;
            if (!attributes.append(attributeIndex, record)) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
        }
    }
    // The table size announces the attribute entries; more than the schema lists would make a map
    // larger than the file justifies.
    if (attributeTableSize != 0 && attributeTableSize - 1 > attributes.getCount()) {
        printf("PBinaryParser: %s: the header announces %u attributes, the schema lists %u\n",
               nameOf(getDatabase()), attributeTableSize - 1, attributes.getCount());
        return PE_RESULT_CORRUPT_DATA;
    }
    classMapSize = schemaClassCount + 1;
    attributeMapSize = attributeTableSize == 0 ? 1 : attributeTableSize;
    const PAttributeDescriptor** attributeMap = nullptr;
    PResult result = buildMap(classes, classMapSize, classMap);
    if (result == PE_RESULT_NO_ERROR) {
        result = buildMap(attributes, attributeMapSize, attributeMap);
    }
    if (result == PE_RESULT_CORRUPT_DATA) {
        printf("PBinaryParser: %s: the schema lists one index twice\n", nameOf(getDatabase()));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = buildFileAttributes(attributeMap);
    }
    PMemory::freeAligned(attributeMap);
    return result;
}

// Resolves each file attribute index to its id and type once, so a value needs no look-up.
PResult PBinaryParser::buildFileAttributes(const PAttributeDescriptor* const* records)
{
    fileAttributes = static_cast<FileAttribute*>(PMemory::allocate(sizeof(FileAttribute) * attributeMapSize));
    if (fileAttributes == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < attributeMapSize; ++i) {
        const PAttributeDescriptor* record = records[i];
        FileAttribute& attribute = fileAttributes[i];
        attribute = {nullptr, nullptr, 0, 0};
        if (record != nullptr && getValueSlot(*record->id) != nullptr) {
            const bool text = record->type == PAttributeType::String || record->type == PAttributeType::Link;
            attribute = {getValueSlot(*record->id), record->name, *record->id,
                         text ? 0 : getValueSize(record->type)};
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PBinaryParser::readHeader()
{
    if (status != PE_RESULT_NO_ERROR) {
        return status;
    }
    freeReaderMaps();
    depth = 0;
    current = nullptr;
    endMarker = getEndMarker();

    uint8_t header[kFileLengthBase];
    if (readExact(header, kFileLengthBase) != PE_RESULT_NO_ERROR) {
        return fail(PE_RESULT_INSUFFICIENT_DATA);
    }
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) {
        return fail(PE_RESULT_CORRUPT_DATA);
    }
    bytesLeft = detail::loadBigEndian32(header + kFileLengthOffset);
    uint32_t attributeTableSize = 0;
    uint32_t schemaClassCount = 0;
    PResult result = readWord(attributeTableSize);
    if (result == PE_RESULT_NO_ERROR) {
        result = readWord(schemaClassCount);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return fail(result);
    }
    if (bytesLeft < 8) {
        printf("PBinaryParser: %s: file length %llu does not cover the header\n", nameOf(getDatabase()),
               static_cast<unsigned long long>(bytesLeft));
        return fail(PE_RESULT_CORRUPT_DATA);
    }
    // A stream that knows its size tells a cut file before the schema is read.
    uint64_t remaining = 0;
    if (stream->getRemainingSize(remaining) && bytesLeft - 8 > remaining) {
        printf("PBinaryParser: %s: the file is %llu bytes shorter than its length field says\n",
               nameOf(getDatabase()), static_cast<unsigned long long>(bytesLeft - 8 - remaining));
        return fail(PE_RESULT_INSUFFICIENT_DATA);
    }
    bytesLeft -= 8;
    result = readSchema(schemaClassCount, attributeTableSize);
    return result != PE_RESULT_NO_ERROR ? fail(result) : PE_RESULT_NO_ERROR;
}

bool PBinaryParser::nextElement(bool wantEnds)
{
    if (status != PE_RESULT_NO_ERROR || classMap == nullptr) {
        current = nullptr;
        return false;
    }
    for (;;) {
        while (bytesLeft == 0 && depth > 0) {
            bytesLeft = enclosing[--depth];
            if (wantEnds) {
                current = endMarker;
                return true;
            }
        }
        current = nullptr;
        if (bytesLeft == 0) {
            return false;
        }
        if (bytesLeft < kElementHeaderBytes) {
            printf("PBinaryParser: %s: %llu bytes left, too few for an element\n", nameOf(getDatabase()),
                   static_cast<unsigned long long>(bytesLeft));
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        // The header is taken where the stream buffered it, as it mostly is; one cut by the end of the
        // buffer is copied.
        uint8_t copied[kElementHeaderBytes];
        const uint8_t* header = copied;
        if (stream->getBufferedCount() >= kElementHeaderBytes) {
            header = stream->getBufferedData();
            stream->skipBuffered(kElementHeaderBytes);
        } else if (stream->read(copied, kElementHeaderBytes) != kElementHeaderBytes) {
            recordFailure(PE_RESULT_INSUFFICIENT_DATA);
            return false;
        }
        const uint32_t classIndex = detail::loadBigEndian32(header);
        const uint64_t elementSize = detail::loadBigEndian32(header + 4);
        const uint64_t blockSize = detail::loadBigEndian32(header + 8);
        // The element size counts the block size field, the block and the body.
        if (elementSize < 4 || elementSize > bytesLeft - 8 || blockSize > elementSize - 4) {
            printf("PBinaryParser: %s: element of %llu bytes (attributes %llu) where %llu bytes are left\n",
                   nameOf(getDatabase()), static_cast<unsigned long long>(elementSize),
                   static_cast<unsigned long long>(blockSize),
                   static_cast<unsigned long long>(bytesLeft - 8));
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        if (classIndex == 0 || classIndex >= classMapSize) {
            printf("PBinaryParser: %s: class index %u outside 1..%u\n", nameOf(getDatabase()), classIndex,
                   classMapSize - 1);
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        bytesLeft -= elementSize + 8;
        const PClassDescriptor* descriptor = classMap[classIndex];
        if (descriptor == nullptr) {
            if (readExact(nullptr, elementSize - 4) != PE_RESULT_NO_ERROR) {
                recordFailure(PE_RESULT_INSUFFICIENT_DATA);
                return false;
            }
            continue;
        }
        if (depth >= kMaxDepth) {
            printf("PBinaryParser: %s: elements nested deeper than %u\n", nameOf(getDatabase()), kMaxDepth);
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        enclosing[depth++] = bytesLeft;
        bytesLeft = elementSize - 4 - blockSize;
        clearPresentFlags();
        PResult result = readAttributeBlock(blockSize);
        if (result != PE_RESULT_NO_ERROR) {
            recordFailure(result);
            return false;
        }
        current = descriptor;
        return true;
    }
}

// The block is read in place when the stream's buffer holds it whole, which is the rule for the small
// blocks of most elements; else it is copied first. Either way values are taken from memory.
PResult PBinaryParser::readAttributeBlock(uint64_t blockSize)
{
    if (blockSize == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (stream->getBufferedCount() < blockSize) {
        const uint8_t* buffered = nullptr;
        (void)stream->getBufferedBytes(buffered);
    }
    if (stream->getBufferedCount() >= blockSize) {
        const PResult result = readValues(stream->getBufferedData(), blockSize, blockSize);
        stream->skipBuffered(static_cast<size_t>(blockSize));
        return result;
    }
    uint64_t copied = 0;
    const PResult result = copyBlock(blockSize, copied);
    return result != PE_RESULT_NO_ERROR ? result : readValues(blockCopy, blockSize, copied);
}

// Copies up to blockSize bytes of the stream into blockCopy; `copied` is short of blockSize when the
// data ends first. The copy grows with the bytes that arrive (doubling from kFirstCopyBlock), so a
// block size the file cannot back costs no more memory than the bytes it holds.
PResult PBinaryParser::copyBlock(uint64_t blockSize, uint64_t& copied)
{
    constexpr uint64_t kFirstCopyBlock = 65536;
    copied = 0;
    while (copied < blockSize) {
        if (copied == blockCopySize) {
            const uint64_t grown = std::min(blockSize, std::max(kFirstCopyBlock, blockCopySize * 2));
            auto* larger = static_cast<uint8_t*>(PMemory::allocate(static_cast<size_t>(grown)));
            if (larger == nullptr) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
            if (copied != 0) {
                std::memcpy(larger, blockCopy, static_cast<size_t>(copied));
            }
            PMemory::freeAligned(blockCopy);
            blockCopy = larger;
            blockCopySize = grown;
        }
        const auto wanted = static_cast<size_t>(std::min(blockSize, blockCopySize) - copied);
        const size_t read = stream->read(blockCopy + copied, wanted);
        copied += read;
        if (read != wanted) {
            break;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Takes the values of a block of blockSize bytes of which the first `available` are at `bytes`. A
// block cut short by the end of the data fails with PE_RESULT_INSUFFICIENT_DATA at the first value
// that needs the missing bytes, so the result is the one of a value-by-value read. A value must
// have the size of its attribute's registered type.
PResult PBinaryParser::readValues(const uint8_t* bytes, uint64_t blockSize, uint64_t available)
{
    // Held here: the values are stored through byte pointers, after which the members would be
    // read again for every value.
    const FileAttribute* const attributes = fileAttributes;
    const uint32_t mapSize = attributeMapSize;
    uint64_t blockLeft = blockSize;
    while (blockLeft > 0) {
        if (blockLeft < kValueHeaderSize) {
            return PE_RESULT_CORRUPT_DATA;
        }
        if (available < kValueHeaderSize) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        const uint32_t attributeIndex = detail::loadBigEndian32(bytes);
        uint32_t valueSize = detail::loadBigEndian32(bytes + 4);
        bytes += kValueHeaderSize;
        available -= kValueHeaderSize;
        blockLeft -= kValueHeaderSize;
        if (valueSize > blockLeft) {
            printf("PBinaryParser: %s: attribute value of %u bytes in a block with %llu left\n",
                   nameOf(getDatabase()), valueSize, static_cast<unsigned long long>(blockLeft));
            return PE_RESULT_CORRUPT_DATA;
        }
        blockLeft -= valueSize;
        if (attributeIndex == 0 || attributeIndex >= mapSize) {
            printf("PBinaryParser: %s: attribute index %u outside 1..%u\n", nameOf(getDatabase()),
                   attributeIndex, mapSize - 1);
            return PE_RESULT_CORRUPT_DATA;
        }
        const FileAttribute& attribute = attributes[attributeIndex];
        if (attribute.slot != nullptr && attribute.size == 0) {
            // A string: its length, then as many characters.
            if (valueSize < 4) {
                return PE_RESULT_CORRUPT_DATA;
            }
            if (available < 4) {
                return PE_RESULT_INSUFFICIENT_DATA;
            }
            const uint32_t length = detail::loadBigEndian32(bytes);
            bytes += 4;
            available -= 4;
            if (length != valueSize - 4 || length > kMaxStringLength) {
                return badValueSize(attribute, valueSize, length);
            }
            valueSize = length;
        } else if (attribute.slot != nullptr && valueSize != attribute.size) {
            return badValueSize(attribute, valueSize, 0);
        }
        if (available < valueSize) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        if (attribute.slot != nullptr) {
            if (attribute.size == 0) {
                copyShortText(attribute.slot, bytes, valueSize);
                attribute.slot[valueSize] = '\0';
            } else {
                detail::copyBigEndianWords(attribute.slot, bytes, valueSize);
            }
            markPresent(attribute.id);
        }
        bytes += valueSize;
        available -= valueSize;
    }
    return PE_RESULT_NO_ERROR;
}

// The diagnostic of a value whose size does not fit its attribute (length: the string's character
// count); PE_RESULT_CORRUPT_DATA.
PResult PBinaryParser::badValueSize(const FileAttribute& attribute, uint32_t valueSize, uint32_t length) const
{
    if (attribute.size == 0) {
        printf("PBinaryParser: %s: string of %u characters for attribute %s (value size %u, at most %u)\n",
               nameOf(getDatabase()), length, attribute.name, valueSize, kMaxStringLength);
    } else {
        printf("PBinaryParser: %s: value of %u bytes for attribute %s, which takes %u\n",
               nameOf(getDatabase()), valueSize, attribute.name, attribute.size);
    }
    return PE_RESULT_CORRUPT_DATA;
}

PResult PBinaryParser::readData(const PDataType* dataType, void* destination, uint32_t count)
{
    if (status != PE_RESULT_NO_ERROR) {
        return status;
    }
    if (dataType == nullptr || destination == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint64_t size = static_cast<uint64_t>(dataType->getSize()) * count;
    if (size > bytesLeft) {
        printf("PBinaryParser: %s: data of %llu bytes where the element holds %llu\n", nameOf(getDatabase()),
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(bytesLeft));
        return fail(PE_RESULT_INSUFFICIENT_DATA);
    }
    bytesLeft -= size;
    current = nullptr;
    // Data the stream buffered whole is turned to host order as it is copied out of the buffer.
    const uint32_t unit = dataType->getComponentSize();
    if (size <= stream->getBufferedCount() && (unit == 4 ? size % 4 == 0 : unit != 2)) {
        auto* out = static_cast<uint8_t*>(destination);
        if (unit == 4) {
            detail::copyBigEndianWords(out, stream->getBufferedData(), static_cast<uint32_t>(size));
        } else {
            std::memcpy(out, stream->getBufferedData(), static_cast<size_t>(size));
        }
        stream->skipBuffered(static_cast<size_t>(size));
        return PE_RESULT_NO_ERROR;
    }
    PResult result = readExact(destination, size);
    if (result != PE_RESULT_NO_ERROR) {
        return fail(result);
    }
    detail::swapWords(static_cast<uint8_t*>(destination), size, dataType->getComponentSize());
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
