// Reading the XML database file.
//   Data conversions                      (anonymous namespace)
//   The byte-wise tokenizer               fetch, appendToToken, endToken and the tag ends
//   Tags read in the stream's buffer      lookUpName, readBufferedTags
//   Stepping and the header               nextElement, readHeader
//   Data                                  readCharacters, readBufferedValues, readData
// The tokenizer reads any text byte by byte; the readers in the buffer take the common spellings
// whole where the buffer holds them and leave everything else to the tokenizer; their scans of the
// buffer are in detail/PXMLScan.

#include "core/PXMLParser.h"

#include "base/PHalf.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PStream.h"
#include "core/detail/PXMLNumbers.h"
#include "core/detail/PXMLScan.h"

#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

using detail::findXMLPlainRunEnd;
using detail::findXMLQuote;
using detail::kXMLBytes;
using detail::parseXMLFloat;
using detail::parseXMLFloats;
using detail::parseXMLHexByte;
using detail::parseXMLInteger;
using detail::readXMLFloat;
using detail::readXMLFloats;
using detail::readXMLHexBytes;
using detail::readXMLInteger;

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

// A number of the text [text, end): the fast reading, or with `terminated` (a zero byte at end) the
// C library's reading of what the fast reader declines. False, value untouched, when neither applies.
bool toInteger(const char* text, const char* end, bool terminated, int32_t& value)
{
    if (readXMLInteger(text, end, value)) {
        return true;
    }
    if (terminated) {
        value = parseXMLInteger(text, end);
    }
    return terminated;
}

bool toFloat(const char* text, const char* end, bool terminated, float& value)
{
    if (readXMLFloat(text, end, value)) {
        return true;
    }
    if (terminated) {
        value = parseXMLFloat(text, end);
    }
    return terminated;
}

bool toFloats(const char* text, const char* end, bool terminated, float* values, uint32_t n)
{
    if (readXMLFloats(text, end, values, n)) {
        return true;
    }
    if (terminated) {
        parseXMLFloats(text, end, values, n);
    }
    return terminated;
}

// One data component of a kind from the text [text, end) into out, as toInteger and toFloat read
// it; false, out untouched, when they cannot.
bool convertComponent(uint32_t kind, const char* text, const char* end, bool terminated, uint8_t* out)
{
    int32_t integer = 0;
    float real = 0.0f;
    switch (kind) {
    case 0:
        if (!toFloat(text, end, terminated, real)) {
            return false;
        }
        std::memcpy(out, &real, 4);
        return true;
    case 4:
    case 20:
        if (!toInteger(text, end, terminated, integer)) {
            return false;
        }
        std::memcpy(out, &integer, 4);
        return true;
    case 8:
    case 12:
    case 32: {
        if (!toInteger(text, end, terminated, integer)) {
            return false;
        }
        const auto narrow = static_cast<uint16_t>(static_cast<uint32_t>(integer));
        std::memcpy(out, &narrow, 2);
        return true;
    }
    case 16:
        out[0] = parseXMLHexByte(text, end);
        return true;
    case 24: {
        if (!toFloat(text, end, terminated, real)) {
            return false;
        }
        const uint16_t half = floatToHalf(real);
        std::memcpy(out, &half, 2);
        return true;
    }
    }
    return false;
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
        run = findXMLPlainRunEnd(bytes, 0, count);
    }
    if (run == 0) {
        return true;
    }
    foldedBlank = false;
    const bool appended = appendToToken(reinterpret_cast<const char*>(bytes), run);
    stream->skipBuffered(run);
    return appended;
}

// Stores the value text [text, text + length) of the remembered attribute id into its slot. False,
// with nothing stored, when the text needs the C library's reading and has no terminating zero.
bool PXMLParser::storeAttributeValue(const PAttributeDescriptor* record, const char* text, size_t length,
                                     bool terminated)
{
    uint8_t* slot = getValueSlot(attributeId);
    if (record == nullptr || slot == nullptr) {
        return true;
    }
    const char* end = text + length;
    switch (record->type) {
    case PAttributeType::Integer: {
        int32_t value = 0;
        if (!toInteger(text, end, terminated, value)) {
            return false;
        }
        std::memcpy(slot, &value, 4);
        break;
    }
    case PAttributeType::String:
    case PAttributeType::Link: {
        // Longer values keep their first kMaxStringLength characters.
        const size_t kept = length < kMaxStringLength ? length : kMaxStringLength;
        std::memcpy(slot, text, kept);
        slot[kept] = '\0';
        break;
    }
    case PAttributeType::Float: {
        float value = 0.0f;
        if (!toFloat(text, end, terminated, value)) {
            return false;
        }
        std::memcpy(slot, &value, 4);
        break;
    }
    case PAttributeType::Float2:
    case PAttributeType::Float3:
    case PAttributeType::Float4: {
        float values[4] = {};
        const uint32_t n = getValueSize(record->type) / 4;
        if (!toFloats(text, end, terminated, values, n)) {
            return false;
        }
        std::memcpy(slot, values, n * 4);
        break;
    }
    }
    markPresent(attributeId);
    return true;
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
            (void)storeAttributeValue(findAttributeRecord(attributeId), token, tokenLength, true);
        }
        state = TagState::Inside;
        return true;
    }
    return true;
}

// A name [name, name + length) looked up in a scope (a class for its attribute names, null for the
// registered element names) through the cache, and on a miss by `lookUp` of the name held in the
// token; false when the name cannot be held for that (the status tells why).
bool PXMLParser::lookUpName(const void* scope, const char* name, size_t length, NameLookUp lookUp,
                            const void*& answer)
{
    if (names.find(scope, name, length, answer)) {
        return true;
    }
    tokenLength = 0;
    if (!appendToToken(name, length)) {
        return false;
    }
    answer = lookUp(scope, token);
    names.remember(scope, name, length, answer);
    return true;
}

const void* PXMLParser::findElementClass(const void*, const char* name)
{
    return PClassDescriptor::findByElementName(name);
}

const void* PXMLParser::findClassAttribute(const void* scope, const char* name)
{
    return static_cast<const PClassDescriptor*>(scope)->findAttribute(name);
}

// Spans longer than a token may be are left to the tokenizer, which refuses them.
constexpr size_t kLongestSpan = PXMLParser::kMaxTokenLength - 2;

// The attribute NAME="VALUE" at bytes[at], the tag's attribute at `position`, stored as the tokenizer
// would store it when the element's class has it; `at` then stands after the closing quote.
// Undecided (nothing consumed) for another spelling or a value the buffer does not hold whole.
PXMLParser::BufferedTags PXMLParser::readBufferedAttribute(const uint8_t* bytes, size_t count,
                                                           uint32_t position, size_t& at)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    const size_t end = findXMLPlainRunEnd(bytes, at, count);
    if (end == at || count - end < 2 || bytes[end] != '=' || bytes[end + 1] != '"' ||
        end - at > kLongestSpan) {
        return BufferedTags::Undecided;
    }
    const size_t valueStart = end + 2;
    const size_t valueEnd = findXMLQuote(bytes, valueStart, count);
    if (valueEnd == count) {
        return BufferedTags::Undecided;
    }
    const size_t valueLength = valueEnd - valueStart;
    if (valueLength > kLongestSpan) {
        return BufferedTags::Undecided;
    }
    const void* idRecord = nullptr;
    if (!attributeOrder.find(current, position, text + at, end - at, attributeId, idRecord)) {
        const void* found = nullptr;
        if (!lookUpName(current, text + at, end - at, findClassAttribute, found)) {
            return status == PE_RESULT_NO_ERROR ? BufferedTags::Undecided : BufferedTags::Failed;
        }
        const auto* named = static_cast<const PAttributeDescriptor*>(found);
        attributeId = named != nullptr ? *named->id : 0;
        idRecord = findAttributeRecord(attributeId);
        attributeOrder.remember(current, position, text + at, end - at, attributeId, idRecord);
    }
    const auto* record = static_cast<const PAttributeDescriptor*>(idRecord);
    if (attributeId != 0 && !storeAttributeValue(record, text + valueStart, valueLength, false)) {
        // A value only the C library reads: it gets a terminated copy.
        tokenLength = 0;
        if (!appendToToken(text + valueStart, valueLength)) {
            return BufferedTags::Failed;
        }
        (void)storeAttributeValue(record, token, tokenLength, true);
    }
    at = valueEnd + 1;
    return BufferedTags::Reported;
}

// The start tag at bytes[start] of a registered class, its attributes stored and its class made
// current; `next` then stands after its ">" or "/>". Undecided (the current element null again)
// when the tokenizer must read it.
PXMLParser::BufferedTags PXMLParser::readBufferedStartTag(const uint8_t* bytes, size_t count, size_t start,
                                                          size_t& next, bool& selfClosing)
{
    const size_t end = findXMLPlainRunEnd(bytes, start + 1, count);
    if (end == count || end == start + 1 || end - start > kLongestSpan || bytes[end - 1] == '/' ||
        !(bytes[end] == '>' || kXMLBytes.blank[bytes[end]])) {
        return BufferedTags::Undecided;
    }
    const char* name = reinterpret_cast<const char*>(bytes) + start + 1;
    const size_t nameLength = end - start - 1;
    const void* found = nullptr;
    uint32_t unused = 0;
    if (!elementOrder.find(previousElement, 0, name, nameLength, unused, found)) {
        if (!lookUpName(nullptr, name, nameLength, findElementClass, found)) {
            return BufferedTags::Failed;
        }
        elementOrder.remember(previousElement, 0, name, nameLength, 0, found);
    }
    if (found == nullptr) {
        return BufferedTags::Undecided;
    }
    previousElement = found;
    clearPresentFlags();
    current = static_cast<const PClassDescriptor*>(found);
    size_t at = end;
    for (uint32_t position = 0;; ++position) {
        while (at < count && kXMLBytes.blank[bytes[at]]) {
            ++at;
        }
        if (at == count) {
            break;
        }
        if (bytes[at] == '>' || (bytes[at] == '/' && count - at >= 2 && bytes[at + 1] == '>')) {
            selfClosing = bytes[at] == '/';
            next = at + (selfClosing ? 2 : 1);
            return BufferedTags::Reported;
        }
        const BufferedTags attribute = readBufferedAttribute(bytes, count, position, at);
        if (attribute != BufferedTags::Reported) {
            current = nullptr;
            return attribute;
        }
    }
    current = nullptr;
    return BufferedTags::Undecided;
}

// Reads tags straight from the stream's buffer while they lie there whole and take the forms the
// writer makes: "</NAME>", and "<NAME", then attributes NAME="VALUE" after blanks, closed by ">" or
// "/>", of a registered class. For those the tokenizer would come to the same reading byte by byte.
// Anything else (text values, the declaration, unknown elements, other spellings, a tag cut by the
// buffer's end) is left to the tokenizer from the first byte of its tag, with only the blanks before
// it consumed; an attribute value stored on the way is then stored again or cleared by the tokenizer.
PXMLParser::BufferedTags PXMLParser::readBufferedTags(bool wantEnds)
{
    const uint8_t* bytes = nullptr;
    const size_t count = stream->getBufferedBytes(bytes);
    size_t at = 0;
    for (;;) {
        size_t start = at;
        while (start < count && kXMLBytes.blank[bytes[start]]) {
            ++start;
        }
        foldedBlank = foldedBlank || start != at;
        at = start;
        if (count - start < 2 || bytes[start] != '<') {
            break;
        }
        if (bytes[start + 1] != '/') {
            size_t next = 0;
            bool selfClosing = false;
            const BufferedTags tag = readBufferedStartTag(bytes, count, start, next, selfClosing);
            if (tag == BufferedTags::Undecided) {
                break;
            }
            if (tag == BufferedTags::Failed) {
                return tag;
            }
            foldedBlank = false;
            stream->skipBuffered(next);
            return endStartTag(selfClosing) ? BufferedTags::Reported : BufferedTags::Failed;
        }
        const size_t end = findXMLPlainRunEnd(bytes, start + 2, count);
        if (end == count || bytes[end] != '>' || end - start > kLongestSpan) {
            break;
        }
        at = end + 1;
        foldedBlank = false;
        clearPresentFlags();
        bool stop = false;
        if (!endEndTag(wantEnds, stop) || stop) {
            stream->skipBuffered(at);
            return stop ? BufferedTags::Reported : BufferedTags::Failed;
        }
    }
    stream->skipBuffered(at);
    return BufferedTags::Undecided;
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
    skipDepth = 0;
    switch (readBufferedTags(wantEnds)) {
    case BufferedTags::Reported:
        return true;
    case BufferedTags::Failed:
        current = nullptr;
        return false;
    case BufferedTags::Undecided:
        break;
    }
    tokenLength = 0;
    token[0] = '\0';
    state = TagState::Outside;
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

// Data values that lie whole in the stream's buffer are converted there, as many as wanted: after
// blanks, a run of plain bytes that is no tag and ends at a blank before the buffer does is exactly
// the token nextElement would make, and the blank that ends it is consumed as nextElement's fetch
// would fold it. The count converted; the first value that is not such a run (a tag, a quote, a
// value cut by the buffer's end) is left to nextElement, with only the blanks before it consumed.
uint64_t PXMLParser::readBufferedValues(uint32_t kind, uint32_t componentSize, uint8_t* out, uint64_t wanted)
{
    if (endPending) {
        return 0;
    }
    const uint8_t* bytes = nullptr;
    const size_t count = stream->getBufferedBytes(bytes);
    const auto* text = reinterpret_cast<const char*>(bytes);
    size_t at = 0;
    uint64_t taken = 0;
    while (taken < wanted) {
        if (kind == 16) {
            uint64_t run = 0;
            const size_t after = readXMLHexBytes(bytes, count, at, out, wanted - taken, run);
            // Whatever the run consumed ends with a blank.
            foldedBlank = foldedBlank || after != at;
            at = after;
            out += run;
            taken += run;
            if (taken == wanted) {
                break;
            }
        }
        size_t start = at;
        while (start < count && kXMLBytes.blank[bytes[start]]) {
            ++start;
        }
        // A float in the writer's form has its length: where a blank follows that many bytes that
        // read as a number, they are the whole run.
        if (kind == 0 && count - start > 16) {
            const size_t length = bytes[start] == '-' ? 16 : 15;
            float real = 0.0f;
            if (kXMLBytes.blank[bytes[start + length]] &&
                readXMLFloat(text + start, text + start + length, real)) {
                std::memcpy(out, &real, 4);
                out += componentSize;
                ++taken;
                at = start + length + 1;
                foldedBlank = true;
                continue;
            }
        }
        const size_t end = findXMLPlainRunEnd(bytes, start, count);
        if (end == start || end == count || bytes[start] == '<' || !kXMLBytes.blank[bytes[end]]) {
            foldedBlank = foldedBlank || start != at;
            at = start;
            break;
        }
        if (!convertComponent(kind, text + start, text + end, false, out)) {
            // Text only the C library reads: it gets a terminated copy.
            tokenLength = 0;
            if (!appendToToken(text + start, end - start)) {
                stream->skipBuffered(at);
                return taken;
            }
            convertComponent(kind, token, token + tokenLength, true, out);
        }
        out += componentSize;
        ++taken;
        at = end + 1;
        foldedBlank = true;
    }
    stream->skipBuffered(at);
    return taken;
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
    uint64_t i = 0;
    for (;;) {
        i += readBufferedValues(kind, componentSize, bytes + i * componentSize, values - i);
        if (status != PE_RESULT_NO_ERROR) {
            return status;
        }
        if (i == values) {
            break;
        }
        // With ends reported, an end tag where a value belongs is an element too.
        if (!nextElement(true)) {
            printf("PXMLParser: the text ends after %llu of %llu data values\n",
                   static_cast<unsigned long long>(i), static_cast<unsigned long long>(values));
            return fail(PE_RESULT_INSUFFICIENT_DATA);
        }
        if (current != nullptr) {
            printf("PXMLParser: an element where data value %llu of %llu was expected\n",
                   static_cast<unsigned long long>(i), static_cast<unsigned long long>(values));
            return fail(PE_RESULT_CORRUPT_DATA);
        }
        convertComponent(kind, token, token + tokenLength, true, bytes + i * componentSize);
        ++i;
    }
    current = nullptr;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
