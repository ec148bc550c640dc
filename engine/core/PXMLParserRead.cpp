#include "core/PXMLParser.h"

#include "base/PHalf.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PStream.h"

#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes that outside quotes only lengthen the token: all but blanks and the delimiters the
// tokenizer acts on.
struct PlainBytes
{
    bool plain[256];

    constexpr PlainBytes() : plain()
    {
        for (int c = 0; c < 256; ++c) {
            plain[c] = !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '>' || c == '=');
        }
    }
};

constexpr PlainBytes kPlainBytes;

// A decimal integer as the C library's atoi reads it, wrapped to 32 bits instead of overflowing.
int32_t parseInteger(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

float parseFloat(const char* text)
{
    return static_cast<float>(std::strtod(text, nullptr));
}

// Up to n blank-separated numbers; the ones missing stay 0.
void parseFloats(const char* text, float* values, uint32_t n)
{
    const char* cursor = text;
    for (uint32_t i = 0; i < n; ++i) {
        char* end = nullptr;
        const double value = std::strtod(cursor, &end);
        if (end == cursor) {
            values[i] = 0.0f;
            cursor = end;
            continue;
        }
        values[i] = static_cast<float>(value);
        cursor = end;
    }
}

uint8_t parseHexByte(const char* text)
{
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        uint32_t digit;
        if (*c >= '0' && *c <= '9') {
            digit = static_cast<uint32_t>(*c - '0');
        } else if (*c >= 'a' && *c <= 'f') {
            digit = static_cast<uint32_t>(*c - 'a' + 10);
        } else if (*c >= 'A' && *c <= 'F') {
            digit = static_cast<uint32_t>(*c - 'A' + 10);
        } else {
            break;
        }
        value = (value << 4 | digit) & 0xFFFFu;
    }
    return static_cast<uint8_t>(value);
}

// Bytes one data component of a base kind takes; 0 for a kind the XML form does not carry.
uint32_t kindStorageSize(uint32_t kind)
{
    switch (kind) {
    case 0:
    case 4:
    case 20:
        return 4;
    case 8:
    case 12:
    case 24:
    case 32:
        return 2;
    case 16:
    case 28:
        return 1;
    }
    return 0;
}

} // namespace

// Characters come one at a time; outside double quotes every run of blanks, tabs and line ends
// reads as one blank.
int PXMLParser::fetch()
{
    for (;;) {
        const int c = stream->getChar();
        if (c < 0) {
            return -1;
        }
        if (inQuotes || !isBlank(c)) {
            foldedBlank = false;
            return c;
        }
        if (!foldedBlank) {
            foldedBlank = true;
            return ' ';
        }
    }
}

bool PXMLParser::appendToToken(char c)
{
    return appendToToken(&c, 1);
}

// The token keeps one byte for its terminator and one spare, as it grows by doubling up to its limit.
bool PXMLParser::appendToToken(const char* text, size_t n)
{
    while (tokenLength + n + 2 > tokenCapacity) {
        if (tokenCapacity >= kMaxTokenLength) {
            printf("PXMLParser: a token longer than %zu characters\n", kMaxTokenLength);
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        auto* grown = static_cast<char*>(PMemory::allocate(tokenCapacity * 2));
        if (grown == nullptr) {
            recordFailure(PE_RESULT_OUT_OF_MEMORY);
            return false;
        }
        std::memcpy(grown, token, tokenLength);
        PMemory::freeAligned(token);
        token = grown;
        tokenCapacity *= 2;
    }
    std::memcpy(token + tokenLength, text, n);
    tokenLength += n;
    token[tokenLength] = '\0';
    return true;
}

// Inside quotes every byte up to the closing quote belongs to the token; outside them every byte
// but a blank and the delimiters the tokenizer acts on. The byte that ends the run is left for fetch.
bool PXMLParser::appendBufferedRun()
{
    const uint8_t* bytes = nullptr;
    const size_t count = stream->getBufferedBytes(bytes);
    size_t run = 0;
    if (inQuotes) {
        const void* quote = std::memchr(bytes, '"', count);
        run = quote != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(quote) - bytes) : count;
    } else {
        while (run < count && kPlainBytes.plain[bytes[run]]) {
            ++run;
        }
    }
    if (run == 0) {
        return true;
    }
    foldedBlank = false;
    const bool appended = appendToToken(reinterpret_cast<const char*>(bytes), run);
    stream->skipBuffered(run);
    return appended;
}

void PXMLParser::storeAttributeValue()
{
    const PAttributeDescriptor* record = findAttributeRecord(attributeId);
    uint8_t* slot = getValueSlot(attributeId);
    if (record == nullptr || slot == nullptr) {
        return;
    }
    switch (record->type) {
    case PAttributeType::Integer: {
        const int32_t value = parseInteger(token);
        std::memcpy(slot, &value, 4);
        break;
    }
    case PAttributeType::String:
    case PAttributeType::Link: {
        // Longer values keep their first kMaxStringLength characters.
        const size_t length = tokenLength < kMaxStringLength ? tokenLength : kMaxStringLength;
        std::memcpy(slot, token, length);
        slot[length] = '\0';
        break;
    }
    case PAttributeType::Float: {
        const float value = parseFloat(token);
        std::memcpy(slot, &value, 4);
        break;
    }
    case PAttributeType::Float2:
    case PAttributeType::Float3:
    case PAttributeType::Float4: {
        float values[4] = {};
        const uint32_t n = getValueSize(record->type) / 4;
        parseFloats(token, values, n);
        std::memcpy(slot, values, n * 4);
        break;
    }
    }
    setPresent(attributeId, true);
}

// A start tag is complete. True when nextElement reports it.
bool PXMLParser::endStartTag(bool selfClosing)
{
    if (skipDepth > 0) {
        if (selfClosing) {
            --skipDepth;
        }
        return false;
    }
    if (current != &declarationClass) {
        if (openDepth >= kMaxDepth) {
            printf("PXMLParser: elements nested deeper than %u\n", kMaxDepth);
            recordFailure(PE_RESULT_CORRUPT_DATA);
            return false;
        }
        ++openDepth;
    }
    endPending = selfClosing && current != &declarationClass;
    return true;
}

// An end tag is complete; stop is set when nextElement reports it. False on a failure.
bool PXMLParser::endEndTag(bool wantEnds, bool& stop)
{
    if (skipDepth > 0) {
        --skipDepth;
        current = nullptr;
        return true;
    }
    if (openDepth == 0) {
        printf("PXMLParser: an end tag without an open element\n");
        recordFailure(PE_RESULT_CORRUPT_DATA);
        return false;
    }
    --openDepth;
    if (wantEnds) {
        current = getEndMarker();
        stop = true;
    } else {
        current = nullptr;
    }
    return true;
}

// Handles the token that ends at the current character. False on a failure; stop is set when
// nextElement returns true here.
bool PXMLParser::endToken(bool wantEnds, bool endedAtQuote, bool& stop)
{
    const bool endsTag = tokenLength > 0 && token[tokenLength - 1] == '>';
    switch (state) {
    case TagState::Outside:
        if (tokenLength == 0) {
            return true;
        }
        if (token[0] != '<') {
            // A text value: a data component.
            if (skipDepth == 0) {
                current = nullptr;
                stop = true;
            }
            return true;
        }
        clearPresentFlags();
        if (endsTag) {
            token[--tokenLength] = '\0';
        }
        tagIsEnd = token[1] == '/';
        if (tagIsEnd) {
            current = getEndMarker();
        } else {
            bool selfClosing = false;
            if (tokenLength > 1 && token[tokenLength - 1] == '/') {
                token[--tokenLength] = '\0';
                selfClosing = endsTag;
            }
            const PClassDescriptor* descriptor = PClassDescriptor::findByElementName(token + 1);
            if (skipDepth > 0) {
                ++skipDepth;
            } else if (descriptor == nullptr) {
                skipDepth = 1;
            }
            current = skipDepth > 0 ? nullptr : descriptor;
            if (endsTag) {
                stop = endStartTag(selfClosing);
                return status == PE_RESULT_NO_ERROR;
            }
        }
        if (endsTag) {
            return endEndTag(wantEnds, stop);
        }
        state = TagState::Inside;
        return true;
    case TagState::Inside:
        if (tokenLength == 0) {
            return true;
        }
        if (endsTag) {
            state = TagState::Outside;
            if (tagIsEnd) {
                return endEndTag(wantEnds, stop);
            }
            stop = endStartTag(tokenLength >= 2 && token[tokenLength - 2] == '/');
            return status == PE_RESULT_NO_ERROR;
        }
        if (token[tokenLength - 1] == '=') {
            token[--tokenLength] = '\0';
        }
        attributeId = 0;
        if (current != nullptr && !tagIsEnd) {
            const PAttributeDescriptor* record = current->findAttribute(token);
            attributeId = record != nullptr ? *record->id : 0;
        }
        state = TagState::Value;
        return true;
    case TagState::Value:
        // A blank or a lone "=" between the name and its quoted value is no value.
        if (!endedAtQuote && (tokenLength == 0 || (tokenLength == 1 && token[0] == '='))) {
            return true;
        }
        if (attributeId != 0) {
            storeAttributeValue();
        }
        state = TagState::Inside;
        return true;
    }
    return true;
}

bool PXMLParser::nextElement(bool wantEnds)
{
    if (status != PE_RESULT_NO_ERROR) {
        current = nullptr;
        return false;
    }
    if (endPending) {
        endPending = false;
        --openDepth;
        if (wantEnds) {
            current = getEndMarker();
            return true;
        }
    }
    current = nullptr;
    tokenLength = 0;
    token[0] = '\0';
    state = TagState::Outside;
    skipDepth = 0;
    attributeId = 0;
    inQuotes = false;
    tagIsEnd = false;

    for (;;) {
        if (!appendBufferedRun()) {
            current = nullptr;
            return false;
        }
        const int c = fetch();
        if (c < 0) {
            if (state != TagState::Outside || tokenLength != 0 || inQuotes || skipDepth != 0 ||
                openDepth != 0) {
                printf("PXMLParser: the text ends inside an element\n");
                recordFailure(PE_RESULT_INSUFFICIENT_DATA);
            }
            current = nullptr;
            return false;
        }
        bool endedAtQuote = false;
        if (c == '"') {
            inQuotes = !inQuotes;
            endedAtQuote = !inQuotes;
        } else if (inQuotes || c != ' ') {
            if (!appendToToken(static_cast<char>(c))) {
                current = nullptr;
                return false;
            }
        }
        if (inQuotes || (c != ' ' && c != '"' && c != '>' && c != '=')) {
            continue;
        }
        bool stop = false;
        if (!endToken(wantEnds, endedAtQuote, stop)) {
            current = nullptr;
            return false;
        }
        if (stop) {
            return true;
        }
        tokenLength = 0;
        token[0] = '\0';
    }
}

PResult PXMLParser::readHeader()
{
    if (status != PE_RESULT_NO_ERROR) {
        return status;
    }
    // A UTF-8 byte-order mark may stand before the declaration.
    uint8_t mark[3] = {};
    size_t peeked = 0;
    if (stream->peek(mark, 3, peeked) == PE_RESULT_NO_ERROR && mark[0] == 0xEF && mark[1] == 0xBB &&
        mark[2] == 0xBF) {
        if (!stream->skip(3)) {
            return fail(PE_RESULT_INSUFFICIENT_DATA);
        }
    }
    if (!nextElement(false) || current != &declarationClass || !nextElement(false) || current != &fileClass) {
        printf("PXMLParser: the text does not start with the declaration and RUVVFILE\n");
        return fail(PE_RESULT_CORRUPT_DATA);
    }
    return PE_RESULT_NO_ERROR;
}

// Character data: the bytes between the next two double quotes, at most count; the rest of the
// destination is zero (the writer leaves trailing zero bytes out).
PResult PXMLParser::readCharacters(uint8_t* destination, uint32_t count)
{
    // The buffer is scanned for the quotes: bytes before the first are skipped, bytes up to the
    // second are copied.
    bool opened = false;
    bool closed = false;
    uint32_t n = 0;
    const uint8_t* bytes = nullptr;
    for (size_t available = stream->getBufferedBytes(bytes); available != 0 && !closed;
         available = stream->getBufferedBytes(bytes)) {
        const auto* quote = static_cast<const uint8_t*>(std::memchr(bytes, '"', available));
        const size_t run = quote != nullptr ? static_cast<size_t>(quote - bytes) : available;
        if (opened) {
            if (run > count - n) {
                printf("PXMLParser: character data longer than the %u bytes announced\n", count);
                return fail(PE_RESULT_CORRUPT_DATA);
            }
            std::memcpy(destination + n, bytes, run);
            n += static_cast<uint32_t>(run);
            closed = quote != nullptr;
        }
        opened = opened || quote != nullptr;
        stream->skipBuffered(quote != nullptr ? run + 1 : run);
    }
    if (!closed) {
        printf("PXMLParser: the text ends inside character data\n");
        return fail(PE_RESULT_INSUFFICIENT_DATA);
    }
    std::memset(destination + n, 0, count - n);
    foldedBlank = false;
    current = nullptr;
    return PE_RESULT_NO_ERROR;
}

// A data value lies whole in the stream's buffer when, after blanks, a run of plain bytes that is
// no tag ends at a blank before the buffer does: the token is then exactly the one nextElement
// would make, and the blank that ends it is consumed as nextElement's fetch would fold it. Anything
// else (a tag, a quote, a value cut by the buffer's end) is left to nextElement.
bool PXMLParser::takeBufferedValue()
{
    if (endPending) {
        return false;
    }
    const uint8_t* bytes = nullptr;
    size_t count = stream->getBufferedBytes(bytes);
    size_t start = 0;
    while (start < count && isBlank(bytes[start])) {
        ++start;
    }
    if (start == count) {
        // Only blanks: they are consumed, and nextElement refills from there.
        stream->skipBuffered(start);
        foldedBlank = foldedBlank || start != 0;
        return false;
    }
    if (bytes[start] == '<') {
        stream->skipBuffered(start);
        foldedBlank = foldedBlank || start != 0;
        return false;
    }
    size_t end = start;
    while (end < count && kPlainBytes.plain[bytes[end]]) {
        ++end;
    }
    if (end == start || end == count || !isBlank(bytes[end])) {
        stream->skipBuffered(start);
        foldedBlank = foldedBlank || start != 0;
        return false;
    }
    tokenLength = 0;
    if (!appendToToken(reinterpret_cast<const char*>(bytes + start), end - start)) {
        return false;
    }
    stream->skipBuffered(end + 1);
    foldedBlank = true;
    state = TagState::Outside;
    inQuotes = false;
    current = nullptr;
    return true;
}

PResult PXMLParser::readData(const PDataType* dataType, void* destination, uint32_t count)
{
    if (status != PE_RESULT_NO_ERROR) {
        return status;
    }
    if (dataType == nullptr || destination == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint32_t kind = dataType->getBaseType();
    const uint32_t componentSize = dataType->getComponentSize();
    const uint64_t values = static_cast<uint64_t>(dataType->getComponentCount()) * count;
    auto* bytes = static_cast<uint8_t*>(destination);
    if (componentSize != kindStorageSize(kind)) {
        return fail(PE_RESULT_INVALID_ARGUMENT);
    }
    if (kind == 28) {
        return values > UINT32_MAX ? fail(PE_RESULT_CORRUPT_DATA)
                                   : readCharacters(bytes, static_cast<uint32_t>(values));
    }
    for (uint64_t i = 0; i < values; ++i) {
        // With ends reported, an end tag where a value belongs is an element too.
        const bool taken = takeBufferedValue();
        if (status != PE_RESULT_NO_ERROR) {
            return status;
        }
        if (!taken && !nextElement(true)) {
            printf("PXMLParser: the text ends after %llu of %llu data values\n",
                   static_cast<unsigned long long>(i), static_cast<unsigned long long>(values));
            return fail(PE_RESULT_INSUFFICIENT_DATA);
        }
        if (current != nullptr) {
            printf("PXMLParser: an element where data value %llu of %llu was expected\n",
                   static_cast<unsigned long long>(i), static_cast<unsigned long long>(values));
            return fail(PE_RESULT_CORRUPT_DATA);
        }
        uint8_t* out = bytes + i * componentSize;
        switch (kind) {
        case 0: {
            const float value = parseFloat(token);
            std::memcpy(out, &value, 4);
            break;
        }
        case 4:
        case 20: {
            const int32_t value = parseInteger(token);
            std::memcpy(out, &value, 4);
            break;
        }
        case 8:
        case 12:
        case 32: {
            const auto value = static_cast<uint16_t>(static_cast<uint32_t>(parseInteger(token)));
            std::memcpy(out, &value, 2);
            break;
        }
        case 16:
            out[0] = parseHexByte(token);
            break;
        case 24: {
            const uint16_t value = floatToHalf(parseFloat(token));
            std::memcpy(out, &value, 2);
            break;
        }
        default:
            return fail(PE_RESULT_INVALID_ARGUMENT);
        }
    }
    current = nullptr;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
