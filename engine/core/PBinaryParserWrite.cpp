/*
 * Writes the binary format in two passes over the same calls: beginFile(true), the elements and
 * endFile, then beginFile(false), the same elements and endFile. The first pass sends nothing to
 * the stream; it counts bytes, records the size of each size field in opening order and marks the
 * classes and attributes used. The second pass cuts the schema down to those marks and writes,
 * fetching the recorded sizes in the same order. Sizes can thus stand ahead of their contents
 * without seeking back in the stream, but only while both passes make identical calls.
 */
#include "core/PBinaryParser.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/detail/PByteOrder.h"
#include "core/PDataType.h"
#include "core/PStream.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// Bytes swapped per stream write when a data array is turned big-endian.
constexpr uint32_t kSwapChunk = 4096;

// The low four address bits vary little because of alignment, so they are dropped. The upper half
// of the product is kept because all the lower bits feed into it.
uint32_t hashDescriptor(const PClassDescriptor* descriptor)
{
    const auto address = reinterpret_cast<uintptr_t>(descriptor);
    return static_cast<uint32_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 32);
}

// registerClass leaves a class out of the name tree when its name is already taken, so having a
// name is not enough: the tree must give back this very descriptor. Otherwise two classes could
// list the same name in the schema.
bool isInElementTree(const PClassDescriptor* descriptor)
{
    const char* name = descriptor->getElementName();
    return name != nullptr && PClassDescriptor::findByElementName(name) == descriptor;
}

} // namespace

PClassDescriptor PBinaryParser::classDescriptor(&PParser::classDescriptor);

PBinaryParser::PBinaryParser(PStream* stream, PDatabase* database) : PParser(stream, database) {}

PBinaryParser::~PBinaryParser()
{
    freeWriterTables();
    freeReaderMaps();
    // beginFile only resets the count of this stack and keeps its memory for the next file, so it
    // is freed here and not with the writer tables.
    PMemory::freeAligned(openFields);
}

void PBinaryParser::freeWriterTables()
{
    PMemory::freeAligned(classTable);
    PMemory::freeAligned(classLookup);
    PMemory::freeAligned(usedClasses);
    PMemory::freeAligned(usedAttributes);
    PMemory::freeAligned(attributeIndexMap);
    classTable = nullptr;
    classLookup = nullptr;
    classLookupMask = 0;
    usedClasses = nullptr;
    usedAttributes = nullptr;
    attributeIndexMap = nullptr;
    classCount = 0;
}

// Counts in both passes but sends only in the writing pass, so data may be null while measuring or
// when size is 0. A swapUnit of 2 or 4 turns words of that size big-endian; any other value sends
// the bytes as they are.
PResult PBinaryParser::writeBytes(const void* data, uint32_t size, uint32_t swapUnit)
{
    byteCounter += size;
    if (measuring || size == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (swapUnit != 2 && swapUnit != 4) {
        return stream->write(data, size) ? PE_RESULT_NO_ERROR : PE_RESULT_UNKNOWN_ERROR;
    }
    // The swap works on a copy, so the caller's array keeps its order. The chunk length is a
    // multiple of 2 and 4, so no word is split: 10000 bytes go out as 4096, 4096 and 1808.
    uint8_t chunk[kSwapChunk];
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(size - done, kSwapChunk);
        std::memcpy(chunk, bytes + done, n);
        detail::swapWords(chunk, n, swapUnit);
        if (!stream->write(chunk, n)) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
        done += n;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PBinaryParser::writeWord(uint32_t value)
{
    uint8_t bytes[4];
    detail::storeBigEndian32(bytes, value);
    return writeBytes(bytes, 4, 0);
}

PResult PBinaryParser::writeText(const char* text, uint32_t length)
{
    PResult result = writeWord(length);
    return result != PE_RESULT_NO_ERROR ? result : writeBytes(text, length, 0);
}

// False when the stack cannot grow.
bool PBinaryParser::pushOpenField(uint64_t resume, uint32_t number)
{
    if (openFieldCount == openFieldCapacity) {
        if (openFieldCapacity > UINT32_MAX / 2) {
            return false;
        }
        // The old block is freed only once the new one holds its entries, so a failed allocation
        // leaves the stack intact.
        const uint32_t grown = openFieldCapacity == 0 ? 64 : openFieldCapacity * 2;
        auto* larger = static_cast<OpenField*>(PMemory::allocate(sizeof(OpenField) * grown));
        if (larger == nullptr) {
            return false;
        }
        if (openFieldCount != 0) {
            std::memcpy(larger, openFields, sizeof(OpenField) * openFieldCount);
        }
        PMemory::freeAligned(openFields);
        openFields = larger;
        openFieldCapacity = grown;
    }
    openFields[openFieldCount++] = {resume, number};
    return true;
}

// Opens a four-byte size whose contents follow it. While measuring, the bytes counted so far plus
// 4 for the size itself are put aside and the count restarts at 0. With 10 bytes counted the
// resume value is 14; if the contents take 20 bytes, endSizeField records 20 and goes on from 34.
PResult PBinaryParser::beginSizeField()
{
    if (!measuring) {
        if (fieldNumber >= fieldSizes.getSize()) {
            printf("PBinaryParser: the writing pass opens more size fields than the measuring pass\n");
            return PE_RESULT_CORRUPT_DATA;
        }
        if (!pushOpenField(0, fieldNumber)) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        return writeWord(fieldSizes.get(fieldNumber++));
    }
    // Fields are numbered as they open, but inner ones close first. The pushed 0 therefore holds
    // this number's place until endSizeField sets it.
    if (!pushOpenField(byteCounter + 4, fieldNumber) || !fieldSizes.push(0)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    ++fieldNumber;
    byteCounter = 0;
    return PE_RESULT_NO_ERROR;
}

PResult PBinaryParser::endSizeField()
{
    if (openFieldCount == 0) {
        printf("PBinaryParser: an element or file end without an open element\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const OpenField field = openFields[--openFieldCount];
    // The size went out when the field opened, so the writing pass only pops the stack.
    if (!measuring) {
        return PE_RESULT_NO_ERROR;
    }
    if (byteCounter > UINT32_MAX) {
        printf("PBinaryParser: an element of %llu bytes does not fit the file's 32-bit sizes\n",
               static_cast<unsigned long long>(byteCounter));
        return PE_RESULT_OUT_OF_RANGE;
    }
    fieldSizes.set(field.number, static_cast<uint32_t>(byteCounter));
    byteCounter += field.resume;
    return PE_RESULT_NO_ERROR;
}

// Lists the classes that may appear at 1 to classCount. Index 0 stays free because the lookup uses
// 0 for an empty slot and findClassIndex for no match. The arrays are sized by the number of named
// classes, an upper bound for those in the name tree.
PResult PBinaryParser::buildClassTable()
{
    freeWriterTables();
    const uint32_t candidates = PClassDescriptor::countElementClasses();
    const uint32_t idCount = getAttributeCount() + 1;
    classTable = static_cast<const PClassDescriptor**>(
        PMemory::allocate(sizeof(const PClassDescriptor*) * (static_cast<size_t>(candidates) + 1)));
    usedClasses = static_cast<uint8_t*>(PMemory::allocate(static_cast<size_t>(candidates) + 1));
    usedAttributes = static_cast<uint8_t*>(PMemory::allocate(idCount));
    attributeIndexMap = static_cast<uint32_t*>(PMemory::allocate(sizeof(uint32_t) * idCount));
    if (classTable == nullptr || usedClasses == nullptr || usedAttributes == nullptr ||
        attributeIndexMap == nullptr) {
        freeWriterTables();
        return PE_RESULT_OUT_OF_MEMORY;
    }
    classTable[0] = nullptr;
    for (const PClassDescriptor* d = PClassDescriptor::getFirst(); d != nullptr && classCount < candidates;
         d = d->getNext()) {
        if (isInElementTree(d)) {
            classTable[++classCount] = d;
        }
    }
    // Sorted by element name, not by address, so the schema does not change between runs.
    std::sort(classTable + 1, classTable + 1 + classCount,
              [](const PClassDescriptor* a, const PClassDescriptor* b) {
                  return std::strcmp(a->getElementName(), b->getElementName()) < 0;
              });
    std::memset(usedClasses, 0, static_cast<size_t>(candidates) + 1);
    std::memset(usedAttributes, 0, idCount);
    std::memset(attributeIndexMap, 0, sizeof(uint32_t) * idCount);
    usedClasses[0] = 1;
    usedAttributes[0] = 1;
    return buildClassLookup();
}

// Turns the tables of the measuring pass into the final schema: drops unused classes, renumbers
// the used attributes from 1 without gaps and corrects the file length. It frees the use marks at
// the end, so each writing pass needs its own measuring pass before it.
PResult PBinaryParser::compactSchema()
{
    if (classTable == nullptr) {
        printf("PBinaryParser: a writing pass without a measuring pass before it\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // A class whose attribute is written is part of the schema even when none of its own elements
    // is (an inherited attribute is listed under the class that declares it).
    uint32_t kept = 0;
    uint32_t listedAttributes = 0;
    uint64_t schemaBytes = 0;
    for (uint32_t index = 1; index <= classCount; ++index) {
        const PClassDescriptor* d = classTable[index];
        bool used = usedClasses[index] != 0;
        uint32_t attributes = 0;
        for (int32_t a = 0; a < d->getAttributeCount(); ++a) {
            const uint32_t id = *d->getAttributes()[a].id;
            if (id <= getAttributeCount() && usedAttributes[id] != 0) {
                used = true;
                ++attributes;
                // These sums mirror writeSchema and must change with it. An attribute takes its
                // index and name length, four bytes each, plus the name; a class takes 12 bytes
                // for index, name length and attribute count, plus its name.
                schemaBytes += 8 + std::strlen(d->getAttributes()[a].name);
            }
        }
        if (used) {
            // kept never runs ahead of index, so the table can be packed in place and stays in
            // name order.
            classTable[++kept] = d;
            listedAttributes += attributes;
            schemaBytes += 12 + std::strlen(d->getElementName());
        }
    }
    classCount = kept;

    usedAttributeCount = 0;
    for (uint32_t id = 1; id <= getAttributeCount(); ++id) {
        // With ids 2 and 5 used out of 6, the map holds 0, 1, 0, 0, 2, 0 for ids 1 to 6; 0 marks
        // an attribute left out of the schema.
        attributeIndexMap[id] = usedAttributes[id] != 0 ? ++usedAttributeCount : 0;
    }
    // A difference means that some value would carry an index that no class in the schema lists.
    if (listedAttributes != usedAttributeCount) {
        printf("PBinaryParser: an attribute is written whose class has no element in the schema\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    if (fieldSizes.getSize() == 0) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // Field 0 is the size of the file itself, measured with the full schema. If 1000 bytes were
    // measured and the schema shrinks from 600 to 150, the file takes 550.
    const uint64_t fileLength = fieldSizes.get(0) - measuredSchemaBytes + schemaBytes;
    if (fileLength > UINT32_MAX) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    fieldSizes.set(0, static_cast<uint32_t>(fileLength));

    PMemory::freeAligned(usedClasses);
    PMemory::freeAligned(usedAttributes);
    usedClasses = nullptr;
    usedAttributes = nullptr;
    // Packing the table gave classes new indexes, so the old lookup no longer holds.
    return buildClassLookup();
}

// Every element written looks its class up, so the index is found by address rather than by a
// search of the names: at most half of the slots are taken, so a probe ends soon.
PResult PBinaryParser::buildClassLookup()
{
    PMemory::freeAligned(classLookup);
    // A power of two lets a mask stand in for a remainder; 20 classes ask for 40 slots and get 64.
    // The slots left empty are what ends the probe loops here and in findClassIndex.
    uint32_t slots = 16;
    while (slots < classCount * 2) {
        slots *= 2;
    }
    classLookup = static_cast<uint32_t*>(PMemory::allocate(sizeof(uint32_t) * slots));
    if (classLookup == nullptr) {
        classLookupMask = 0;
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memset(classLookup, 0, sizeof(uint32_t) * slots);
    classLookupMask = slots - 1;
    for (uint32_t index = 1; index <= classCount; ++index) {
        uint32_t slot = hashDescriptor(classTable[index]) & classLookupMask;
        while (classLookup[slot] != 0) {
            slot = (slot + 1) & classLookupMask;
        }
        classLookup[slot] = index;
    }
    return PE_RESULT_NO_ERROR;
}

// While measuring, each class in the table counts with all its attributes, because what will be
// used is not known yet; compactSchema later replaces that length. When writing, only used
// attributes are listed, under their compact indexes.
PResult PBinaryParser::writeSchema()
{
    for (uint32_t index = 1; index <= classCount; ++index) {
        const PClassDescriptor* d = classTable[index];
        const PAttributeDescriptor* attributes = d->getAttributes();
        uint32_t written = 0;
        for (int32_t a = 0; a < d->getAttributeCount(); ++a) {
            if (measuring || attributeIndexMap[*attributes[a].id] != 0) {
                ++written;
            }
        }
        PResult result = writeWord(index);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeText(d->getElementName(), static_cast<uint32_t>(std::strlen(d->getElementName())));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeWord(written);
        }
        for (int32_t a = 0; a < d->getAttributeCount() && result == PE_RESULT_NO_ERROR; ++a) {
            const uint32_t id = *attributes[a].id;
            if (!measuring && attributeIndexMap[id] == 0) {
                continue;
            }
            result = writeWord(measuring ? id : attributeIndexMap[id]);
            if (result == PE_RESULT_NO_ERROR) {
                result =
                    writeText(attributes[a].name, static_cast<uint32_t>(std::strlen(attributes[a].name)));
            }
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The tables come first, because compactSchema must correct the file size before the first size
// field is written. The measuring pass clears the sizes of an earlier file, while the writing pass
// has to keep them.
PResult PBinaryParser::beginFile(bool measuringPass)
{
    measuring = measuringPass;
    byteCounter = 0;
    openFieldCount = 0;
    fieldNumber = 0;
    attributeBlockOpen = false;
    current = nullptr;

    PResult result = measuring ? buildClassTable() : compactSchema();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (measuring) {
        fieldSizes.clear();
    }
    result = writeBytes(kMagic, sizeof(kMagic), 0);
    if (result == PE_RESULT_NO_ERROR) {
        result = beginSizeField();
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeWord(measuring ? getAttributeCount() : usedAttributeCount + 1);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeWord(classCount);
    }
    // Taken after the two counts, so that it measures only the schema entries, the part
    // compactSchema replaces.
    const uint64_t schemaStart = byteCounter;
    if (result == PE_RESULT_NO_ERROR) {
        result = writeSchema();
    }
    if (measuring) {
        measuredSchemaBytes = byteCounter - schemaStart;
    }
    return result;
}

PResult PBinaryParser::endFile()
{
    current = nullptr;
    // Meant to close field 0. If an element is still open, this pops its innermost field instead
    // and leaves others on the stack, which is how the mismatch shows.
    PResult result = endSizeField();
    if (result == PE_RESULT_NO_ERROR && openFieldCount != 0) {
        printf("PBinaryParser: the file ends with elements still open\n");
        result = PE_RESULT_CORRUPT_DATA;
    }
    return result;
}

uint32_t PBinaryParser::findClassIndex(const PClassDescriptor* descriptor) const
{
    if (classLookup == nullptr) {
        return 0;
    }
    for (uint32_t slot = hashDescriptor(descriptor) & classLookupMask; classLookup[slot] != 0;
         slot = (slot + 1) & classLookupMask) {
        if (classTable[classLookup[slot]] == descriptor) {
            return classLookup[slot];
        }
    }
    return 0;
}

// The attribute block has no end call of its own: the first child element, data array or element
// end closes it, and the flag turns later calls into no-ops.
PResult PBinaryParser::closeAttributeBlock()
{
    if (!attributeBlockOpen) {
        return PE_RESULT_NO_ERROR;
    }
    attributeBlockOpen = false;
    return endSizeField();
}

// Closes the parent's attribute block, then writes the class index and opens two nested size
// fields, one for the element and one for its attributes. An element with 30 bytes of attributes
// and nothing else records 30 for the block and 34 for itself, as the inner size field counts too.
// A parent must write its attributes before its first child.
PResult PBinaryParser::beginElement(const PClassDescriptor* descriptor)
{
    if (descriptor == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    current = descriptor;
    PResult result = closeAttributeBlock();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint32_t index = classTable != nullptr ? findClassIndex(descriptor) : 0;
    if (index == 0) {
        printf("PBinaryParser: class %s has no element in the file schema\n",
               descriptor->getElementName() != nullptr ? descriptor->getElementName() : "(no element)");
        return PE_RESULT_CORRUPT_DATA;
    }
    if (measuring) {
        usedClasses[index] = 1;
    }
    result = writeWord(index);
    if (result == PE_RESULT_NO_ERROR) {
        result = beginSizeField();
    }
    if (result == PE_RESULT_NO_ERROR) {
        attributeBlockOpen = true;
        result = beginSizeField();
    }
    return result;
}

// A value's size is known before it is written, so its header carries it at once: attribute index,
// value size and, for a string or link (length below UINT32_MAX), the character count. The header
// and the payload given (at most kMaxStringLength bytes, already big-endian) go in one write.
PResult PBinaryParser::writeValue(uint32_t attributeId, uint32_t valueSize, uint32_t length,
                                  const uint8_t* payload, uint32_t payloadSize)
{
    uint32_t index = attributeId;
    if (measuring) {
        usedAttributes[attributeId] = 1;
    } else {
        index = attributeIndexMap[attributeId];
        if (index == 0) {
            printf("PBinaryParser: the writing pass writes an attribute the measuring pass did not\n");
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    const uint32_t headerSize = length == UINT32_MAX ? kValueHeaderSize : kValueHeaderSize + 4;
    if (measuring) {
        return writeBytes(nullptr, headerSize + payloadSize, 0);
    }
    uint8_t record[kValueHeaderSize + 4 + kMaxStringLength];
    detail::storeBigEndian32(record, index);
    detail::storeBigEndian32(record + 4, valueSize);
    // Without a character count this word lies past the header, and the payload copied next takes
    // its place.
    detail::storeBigEndian32(record + 8, length);
    if (payloadSize != 0) {
        std::memcpy(record + headerSize, payload, payloadSize);
    }
    return writeBytes(record, headerSize + payloadSize, 0);
}

PResult PBinaryParser::writeAttribute(uint32_t attributeId, PAttributeType valueType, const void* value)
{
    if (current == nullptr || !attributeBlockOpen) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (value == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PAttributeDescriptor* record = findAttributeRecord(attributeId);
    // The use marks and the index map end at getAttributeCount(), so a greater id must not reach
    // writeValue.
    if (record == nullptr || attributeId > getAttributeCount()) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (valueType == PAttributeType::Link || !acceptsValueType(record->type, valueType)) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    size_t length = 0;
    if (valueType == PAttributeType::String) {
        length = std::strlen(static_cast<const char*>(value));
        if (length > kMaxStringLength) {
            printf("PBinaryParser: value of attribute %s has %zu characters, more than %u\n", record->name,
                   length, kMaxStringLength);
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    if (valueType == PAttributeType::String) {
        // The text "Box" gives a value size of 7: four bytes for the character count and three for
        // the text, with no terminating zero.
        return writeValue(attributeId, static_cast<uint32_t>(4 + length), static_cast<uint32_t>(length),
                          static_cast<const uint8_t*>(value), static_cast<uint32_t>(length));
    }
    const uint32_t size = getValueSize(valueType);
    uint8_t words[16];
    detail::copyBigEndianWords(words, static_cast<const uint8_t*>(value), size);
    return writeValue(attributeId, size, UINT32_MAX, words, size);
}

// Writes a link as the text database#object. For "lib" and "Box" the length is 3 + 1 + 3 = 7 and
// the value size 11; without a database name the text starts at the #. The header goes out first
// and the pieces follow, so they must add up to the length announced.
PResult PBinaryParser::writeLinkAttribute(uint32_t attributeId, PAttributeType valueType,
                                          const PLinkProxyBase& proxy)
{
    if (current == nullptr || !attributeBlockOpen) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const PAttributeDescriptor* record = findAttributeRecord(attributeId);
    if (record == nullptr || attributeId > getAttributeCount()) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (valueType != PAttributeType::Link || !acceptsValueType(record->type, valueType)) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    PLinkAttributeText text;
    PResult result = describeLink(proxy, text);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const size_t databaseLength = text.databaseName != nullptr ? std::strlen(text.databaseName) : 0;
    const size_t objectLength = text.objectName != nullptr ? std::strlen(text.objectName) : 0;
    const size_t pendingLength = std::strlen(text.pendingText);
    size_t length = 1 + databaseLength + objectLength;
    if (text.unresolved) {
        length = pendingLength;
    }
    if (length > kMaxStringLength) {
        return PE_RESULT_INVALID_ARGUMENT;
    }

    result =
        writeValue(attributeId, static_cast<uint32_t>(4 + length), static_cast<uint32_t>(length), nullptr, 0);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (text.unresolved) {
        result = writeBytes(text.pendingText, static_cast<uint32_t>(pendingLength), 0);
    } else if (text.saveDisabled) {
        // A save-disabled target is written as the empty text: one zero byte.
        const uint8_t zero = 0;
        // One byte agrees with the announced length only when both names are null or empty, which
        // gives 1 + 0 + 0.
        result = writeBytes(&zero, 1, 0);
    } else {
        result = writeBytes(text.databaseName, static_cast<uint32_t>(databaseLength), 0);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeBytes("#", 1, 0);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeBytes(text.objectName, static_cast<uint32_t>(objectLength), 0);
        }
    }
    return result;
}

// The array gets no header here; its bytes count towards the open element. As it closes the
// attribute block, the element's attributes must be written earlier.
PResult PBinaryParser::writeData(const PDataType* dataType, const void* data, uint32_t count)
{
    if (dataType == nullptr || data == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = closeAttributeBlock();
    current = nullptr;
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Widening the first factor keeps the product from wrapping at 32 bits before the range test.
    const uint64_t size =
        static_cast<uint64_t>(dataType->getComponentCount()) * dataType->getComponentSize() * count;
    if (size > UINT32_MAX) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return writeBytes(data, static_cast<uint32_t>(size), dataType->getComponentSize());
}

// Closes two fields when the element had neither child nor data, otherwise only its own, since its
// attribute block is closed by then. That is why endElement can share it.
PResult PBinaryParser::endEmptyElement()
{
    current = nullptr;
    PResult result = closeAttributeBlock();
    return result != PE_RESULT_NO_ERROR ? result : endSizeField();
}

PResult PBinaryParser::endElement(const PClassDescriptor*)
{
    return endEmptyElement();
}

} // namespace Ruviv
