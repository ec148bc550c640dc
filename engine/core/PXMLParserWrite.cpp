/*
 * Writes a database as XML text straight to the stream, in the spellings the reading half takes
 * whole from its buffer. The shared field current tells whether a start tag is still open:
 * beginElement leaves the tag open and sets current, attributes may be added while it is set, and
 * the next child, data or end tag completes it through closeStartTag. A caller therefore runs
 * beginFile, then nested elements with attributes before content, then endFile. Each step returns
 * the first failing result, and text already sent to the stream stays there.
 */
#include "core/PXMLParser.h"

#include "base/PHalf.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PEngineSettings.h"
#include "core/PStream.h"
#include "core/detail/PXMLNumbers.h"

#include <cstring>

namespace Ruviv {

namespace {

using detail::formatXMLFloat;
using detail::formatXMLHexByte;
using detail::formatXMLInteger;
using detail::kMaxNumberText;

// The attribute record holds this variable's address, so an id assigned later is the one that
// beginFile and the reader's lookups see; the reader takes 0 as no attribute.
uint32_t versionAttributeId = 0;
const PAttributeDescriptor kFileAttributes[] = {
    {"version", &versionAttributeId, PAttributeType::String},
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n";
constexpr size_t kInitialTokenCapacity = 2048;

// Text of one data component and how many go on one line, by the data type's base kind.
struct DataKind
{
    uint32_t kind;
    // Zero for kind 28, which writeData hands to writeCharacters before it ever divides by this.
    uint32_t valuesPerLine;
};

constexpr DataKind kDataKinds[] = {
    {0, 8}, {4, 16}, {8, 16}, {12, 16}, {16, 32}, {20, 16}, {24, 8}, {28, 0}, {32, 16},
};

// Null for a kind outside the table, which writeData refuses before it writes anything.
const DataKind* findDataKind(uint32_t kind)
{
    for (const DataKind& entry : kDataKinds) {
        if (entry.kind == kind) {
            return &entry;
        }
    }
    return nullptr;
}

// Formats one component starting at bytes, and the blank after it, at text (room for
// kMaxNumberText bytes); its length.
size_t formatComponent(char* text, uint32_t kind, const uint8_t* bytes)
{
    char* end = text;
    switch (kind) {
    case 0: {
        // Copied rather than cast, since the component may lie at any alignment in the caller's
        // data.
        float value;
        std::memcpy(&value, bytes, 4);
        end = formatXMLFloat(text, value);
        break;
    }
    // Both kinds print as signed: the bits 0xFFFFFFFF become -1, which convertComponent stores
    // back as the same four bytes.
    case 4:
    case 20: {
        int32_t value;
        std::memcpy(&value, bytes, 4);
        end = formatXMLInteger(text, value);
        break;
    }
    case 8:
    case 32: {
        int16_t value;
        std::memcpy(&value, bytes, 2);
        end = formatXMLInteger(text, value);
        break;
    }
    // Unsigned, unlike the kinds above: 0xFFFF prints as 65535 here and as -1 there. The reader
    // narrows either to the same 16 bits.
    case 12: {
        uint16_t value;
        std::memcpy(&value, bytes, 2);
        end = formatXMLInteger(text, value);
        break;
    }
    case 16:
        end = formatXMLHexByte(text, bytes[0]);
        break;
    // Halves travel as the text of the widened float; the reader narrows them again with
    // floatToHalf.
    case 24: {
        uint16_t value;
        std::memcpy(&value, bytes, 2);
        end = formatXMLFloat(text, halfToFloat(value));
        break;
    }
    default:
        return 0;
    }
    *end++ = ' ';
    // The length counts the blank, and no terminating zero is added. The last value needs its
    // blank too: the tokenizer does not end a token at "<", so "5</NAME>" would be read as one
    // text value and the end tag lost.
    return static_cast<size_t>(end - text);
}

} // namespace

PClassDescriptor PXMLParser::classDescriptor(&PParser::classDescriptor);
// readHeader expects this class first. endStartTag compares against it because the declaration has
// no end tag and must not count towards openDepth.
PClassDescriptor PXMLParser::declarationClass("?xml", nullptr, nullptr, nullptr, 0);
PClassDescriptor PXMLParser::fileClass("RUVVFILE", nullptr, nullptr, kFileAttributes,
                                       sizeof(kFileAttributes) / sizeof(kFileAttributes[0]));

// If the allocation fails, the recorded status makes nextElement, readHeader and readData return
// before they touch the token.
PXMLParser::PXMLParser(PStream* stream, PDatabase* database) : PParser(stream, database)
{
    token = static_cast<char*>(PMemory::allocate(kInitialTokenCapacity));
    if (token == nullptr) {
        recordFailure(PE_RESULT_OUT_OF_MEMORY);
        return;
    }
    tokenCapacity = kInitialTokenCapacity;
    token[0] = '\0';
}

// appendToToken frees the old buffer whenever it grows, so token is the single one left to
// release.
PXMLParser::~PXMLParser()
{
    PMemory::freeAligned(token);
}

// The text needs no terminating zero. A length of zero succeeds without a write, which lets empty
// attribute values and empty data pass through.
PResult PXMLParser::put(const char* text, size_t length)
{
    if (length == 0) {
        return PE_RESULT_NO_ERROR;
    }
    return stream->write(text, static_cast<uint32_t>(length)) ? PE_RESULT_NO_ERROR : PE_RESULT_UNKNOWN_ERROR;
}

PResult PXMLParser::put(const char* text)
{
    return put(text, std::strlen(text));
}

// Does nothing when no tag is open, so callers can run it unconditionally. current is cleared
// before the write, so the tag counts as closed even if that write fails.
PResult PXMLParser::closeStartTag()
{
    if (current == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    current = nullptr;
    return put(">\n", 2);
}

PResult PXMLParser::beginFile(bool measuring)
{
    // A measuring pass is refused before any output.
    if (measuring) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // A descriptor left from earlier would make beginElement put a stray ">" after the
    // declaration.
    current = nullptr;
    PResult result = put(kDeclaration, sizeof(kDeclaration) - 1);
    if (result == PE_RESULT_NO_ERROR) {
        result = beginElement(&fileClass);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The version number is the engine version text up to its first blank.
    const char* version = getEngineVersion();
    // For example "1.2.3 x" gives "1.2.3". Without a blank, or with 64 or more characters before
    // it, "0.0.0" stays.
    const char* blank = std::strchr(version, ' ');
    char number[64] = "0.0.0";
    if (blank != nullptr && static_cast<size_t>(blank - version) < sizeof(number)) {
        std::memcpy(number, version, static_cast<size_t>(blank - version));
        number[blank - version] = '\0';
    }
    return writeAttribute(versionAttributeId, PAttributeType::String, number);
}

PResult PXMLParser::endFile()
{
    return endElement(&fileClass);
}

// The blank after the name, and the one each attribute ends with, keep the parts apart, as in
// <RUVVFILE version="1.2.3" >. current is set only once the whole opening is written, so after a
// failure attributes are refused.
PResult PXMLParser::beginElement(const PClassDescriptor* descriptor)
{
    if (descriptor == nullptr || descriptor->getElementName() == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = closeStartTag();
    if (result == PE_RESULT_NO_ERROR) {
        result = put("<", 1);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = put(descriptor->getElementName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = put(" ", 1);
    }
    if (result == PE_RESULT_NO_ERROR) {
        current = descriptor;
    }
    return result;
}

// Leaves the value's quote open; the caller must write the value and then the closing quote and
// blank.
PResult PXMLParser::beginAttribute(uint32_t id, const PAttributeDescriptor*& record)
{
    record = findAttributeRecord(id);
    if (current == nullptr || record == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = put(record->name);
    return result != PE_RESULT_NO_ERROR ? result : put("=\"", 2);
}

// Every check on the id, type and value comes before the first put, so a refused attribute leaves
// the open tag as it was.
PResult PXMLParser::writeAttribute(uint32_t id, PAttributeType valueType, const void* value)
{
    if (value == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PAttributeDescriptor* record = findAttributeRecord(id);
    if (current == nullptr || record == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (valueType == PAttributeType::Link || !acceptsValueType(record->type, valueType)) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    char text[128];
    const char* out = text;
    size_t length = 0;
    const auto* floats = static_cast<const float*>(value);
    switch (valueType) {
    case PAttributeType::Integer: {
        int32_t integer;
        std::memcpy(&integer, value, 4);
        length = static_cast<size_t>(formatXMLInteger(text, integer) - text);
        break;
    }
    case PAttributeType::String:
        out = static_cast<const char*>(value);
        length = std::strlen(out);
        // No escapes are written, so a quote inside the value would end it early for the reader. A
        // length of exactly kMaxStringLength passes; the reader would cut anything longer.
        if (length > kMaxStringLength || std::memchr(out, '"', length) != nullptr) {
            printf("PXMLParser: value of attribute %s cannot be written (longer than %u characters or "
                   "holding a double quote)\n",
                   record->name, kMaxStringLength);
            return PE_RESULT_INVALID_ARGUMENT;
        }
        break;
    case PAttributeType::Float:
    case PAttributeType::Float2:
    case PAttributeType::Float3:
    case PAttributeType::Float4: {
        const uint32_t n = getValueSize(valueType) / 4;
        char* end = text;
        for (uint32_t i = 0; i < n; ++i) {
            // Blanks go between the numbers only, so a Float3 becomes three numbers with two
            // blanks.
            if (i != 0) {
                *end++ = ' ';
            }
            end = formatXMLFloat(end, floats[i]);
        }
        length = static_cast<size_t>(end - text);
        break;
    }
    case PAttributeType::Link:
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    PResult result = beginAttribute(id, record);
    if (result == PE_RESULT_NO_ERROR) {
        result = put(out, length);
    }
    return result != PE_RESULT_NO_ERROR ? result : put("\" ", 2);
}

PResult PXMLParser::writeLinkAttribute(uint32_t id, PAttributeType valueType, const PLinkProxyBase& proxy)
{
    const PAttributeDescriptor* record = findAttributeRecord(id);
    if (current == nullptr || record == nullptr) {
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
    // Tested before beginAttribute so that a refusal writes nothing.
    if (std::strchr(text.pendingText, '"') != nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    result = beginAttribute(id, record);
    // An unresolved link keeps its pending text. A resolved one is written as "db#box", or "#box"
    // without a database name. With saving disabled the attribute is still written, with an empty
    // value.
    if (result == PE_RESULT_NO_ERROR && text.unresolved) {
        result = put(text.pendingText);
    } else if (result == PE_RESULT_NO_ERROR && !text.unresolved && !text.saveDisabled) {
        if (text.databaseName != nullptr) {
            result = put(text.databaseName);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = put("#", 1);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = put(text.objectName);
        }
    }
    return result != PE_RESULT_NO_ERROR ? result : put("\" ", 2);
}

// Character data is the text up to its first zero byte, in double quotes; bytes after that zero
// must all be zero too (the reader fills them in), and the text cannot hold a double quote.
PResult PXMLParser::writeCharacters(const uint8_t* data, uint32_t count)
{
    const void* zero = std::memchr(data, 0, count);
    const uint32_t length =
        zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - data) : count;
    // With count 8 and "abc" followed by five zeros, length is 3 and only abc is written;
    // readCharacters restores the five zeros. Without a zero byte, length equals count and the
    // loop does not run.
    for (uint32_t i = length; i < count; ++i) {
        if (data[i] != 0) {
            printf("PXMLParser: character data with bytes after a zero byte cannot be written\n");
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    if (std::memchr(data, '"', length) != nullptr) {
        printf("PXMLParser: character data holding a double quote cannot be written\n");
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PResult result = put("\"", 1);
    if (result == PE_RESULT_NO_ERROR) {
        result = put(reinterpret_cast<const char*>(data), length);
    }
    return result != PE_RESULT_NO_ERROR ? result : put("\"", 1);
}

PResult PXMLParser::writeData(const PDataType* dataType, const void* data, uint32_t count)
{
    if (dataType == nullptr || data == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const DataKind* kind = findDataKind(dataType->getBaseType());
    if (kind == nullptr || dataType->getComponentSize() == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PResult result = closeStartTag();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t componentSize = dataType->getComponentSize();
    // Widened before multiplying, since components times count can exceed 32 bits.
    const uint64_t values = static_cast<uint64_t>(dataType->getComponentCount()) * count;
    // Must return before the loop below, where this kind's valuesPerLine of 0 would be a divisor.
    if (kind->kind == 28) {
        return values > UINT32_MAX ? PE_RESULT_OUT_OF_RANGE
                                   : writeCharacters(bytes, static_cast<uint32_t>(values));
    }
    char line[1024];
    size_t used = 0;
    for (uint64_t i = 0; i < values; ++i) {
        // The break goes before a value, so kind 0 breaks at i = 8, 16 and so on, and the data
        // neither starts nor ends with one.
        if (i > 0 && i % kind->valuesPerLine == 0) {
            line[used++] = '\n';
        }
        used += formatComponent(line + used, kind->kind, bytes + i * componentSize);
        // Keeps room for the next round: at most 1022 - kMaxNumberText bytes stay in use, and a
        // line break plus one component bring that to 1023 of 1024.
        if (used > sizeof(line) - kMaxNumberText - 2) {
            result = put(line, used);
            used = 0;
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    // Sends what the last flush left; with no values, used is 0 and nothing is written.
    return put(line, used);
}

// Valid only while the start tag is open. Once a child or data has closed it, this fails and
// endElement must be used instead.
PResult PXMLParser::endEmptyElement()
{
    if (current == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    current = nullptr;
    return put(" />\n", 4);
}

// Open elements are not tracked here, so the caller must pass the descriptor of the innermost one.
// An element without content comes out as a start tag and an end tag on separate lines.
PResult PXMLParser::endElement(const PClassDescriptor* descriptor)
{
    if (descriptor == nullptr || descriptor->getElementName() == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = closeStartTag();
    if (result == PE_RESULT_NO_ERROR) {
        result = put("</", 2);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = put(descriptor->getElementName());
    }
    return result != PE_RESULT_NO_ERROR ? result : put(">\n", 2);
}

} // namespace Ruviv
