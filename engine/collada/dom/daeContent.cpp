#include "collada/dom/daeContent.h"

#include "base/PMemory.h"
#include "base/PSmallBlockPool.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/daeStringPool.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Ruviv {

namespace {

// Runs a C library conversion over a terminated copy of the token.
template <typename Convert> auto convertTerminated(const char* token, size_t n, Convert convert)
{
    char small[64];
    if (n < sizeof(small)) {
        std::memcpy(small, token, n);
        small[n] = '\0';
        return convert(small);
    }
    const std::string copy(token, n);
    return convert(copy.c_str());
}

// Makes room for n more bytes and a terminator in the carry; false (the token lost, capacity 0)
// without memory.
bool reserveCarry(daeCarry& carry, size_t n)
{
    const size_t needed = carry.length + n + 1;
    if (needed <= carry.capacity) {
        return true;
    }
    const size_t capacity = needed > carry.capacity * 2 ? needed : carry.capacity * 2;
    char* grown = static_cast<char*>(PMemory::allocate(capacity));
    if (grown == nullptr) {
        carry.release();
        return false;
    }
    if (carry.length > 0) {
        std::memcpy(grown, carry.text, carry.length);
    }
    PMemory::freeAligned(carry.text);
    carry.text = grown;
    carry.capacity = capacity;
    return true;
}

bool appendToCarry(daeCarry& carry, const char* piece, size_t n)
{
    if (!reserveCarry(carry, n)) {
        return false;
    }
    std::memcpy(carry.text + carry.length, piece, n);
    carry.length += n;
    carry.text[carry.length] = '\0';
    return true;
}

template <typename V> struct StaticSink
{
    bool full() const { return position >= end; }
    void put(V value) { *position++ = value; }
    void* where() const { return position; }

    V* position;
    V* end;
};

template <typename V> struct ListSink
{
    bool full() const { return list.size() >= limit; }
    void put(V value) { list.push_back(value); }
    void* where() const { return nullptr; }

    std::vector<V>& list;
    uint64_t limit;
};

// Takes the carry over for the element: a carry left by another element (content of a parent
// before a child's start tag) says nothing about this one.
daeCarry& carryFor(daeElement* element)
{
    daeCarry& carry = element->getCarry();
    if (carry.owner != element) {
        carry.clear();
        carry.owner = element;
    }
    return carry;
}

// One piece of content into the sink: a token is converted once a separator after it is seen or at
// the end of the content; the token the piece ends inside is carried into the next piece.
template <typename Kind, typename Sink>
void parsePiece(daeCarry& carry, const char* text, size_t length, Sink& sink)
{
    if (text == nullptr) {
        if (carry.length > 0 && !sink.full()) {
            sink.put(convertColladaToken<Kind>(carry.text, carry.length));
        }
        carry.clear();
        return;
    }
    size_t i = 0;
    if (carry.length == 0) {
        while (i < length && isColladaSeparator(text[i])) {
            ++i;
        }
    }
    for (;;) {
        size_t j = i;
        while (j < length && !isColladaSeparator(text[j])) {
            ++j;
        }
        if (j == length) {
            break;
        }
        if (sink.full()) {
            carry.clear();
            return;
        }
        if (carry.length > 0) {
            if (appendToCarry(carry, text + i, j - i)) {
                sink.put(convertColladaToken<Kind>(carry.text, carry.length));
            } else if (j > i) {
                sink.put(convertColladaToken<Kind>(text + i, j - i));
            }
            carry.length = 0;
        } else if (j > i) {
            sink.put(convertColladaToken<Kind>(text + i, j - i));
        }
        i = j;
        while (i < length && isColladaSeparator(text[i])) {
            ++i;
        }
        if (i == length) {
            break;
        }
    }
    // Either nothing was carried in and the rest begins a new token, or the whole piece continues
    // the carried token.
    if (i < length && !appendToCarry(carry, text + i, length - i)) {
        carry.length = 0;
    }
    carry.position = sink.where();
}

} // namespace

void daeCarry::clear()
{
    owner = nullptr;
    position = nullptr;
    length = 0;
}

void daeCarry::release()
{
    PMemory::freeAligned(text);
    text = nullptr;
    length = 0;
    capacity = 0;
}

namespace {

// Whether the document being read has reported a decimal comma (one parse at a time).
bool decimalCommaReported = false;

} // namespace

void resetDecimalCommaReport()
{
    decimalCommaReported = false;
}

float colladaFloat(const char* token, size_t n)
{
    // A plain decimal number converts without a copy; from_chars rounds correctly, as strtod does.
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(token, token + n, value);
    if (result.ec == std::errc() && result.ptr == token + n) {
        return static_cast<float>(value);
    }
    // One comma, where a decimal number has its point: the same number with a point.
    const char* comma = static_cast<const char*>(std::memchr(token, ',', n));
    if (comma != nullptr && n < 64 && std::memchr(comma + 1, ',', n - (comma + 1 - token)) == nullptr &&
        std::memchr(token, '.', n) == nullptr) {
        char pointed[64];
        std::memcpy(pointed, token, n);
        pointed[comma - token] = '.';
        const std::from_chars_result read = std::from_chars(pointed, pointed + n, value);
        if (read.ec == std::errc() && read.ptr == pointed + n) {
            if (!decimalCommaReported) {
                decimalCommaReported = true;
                colladaPrintf(
                    "PCollada Import: numbers written with a decimal comma (\"%.*s\") are read with a "
                    "decimal point\n",
                    static_cast<int>(n), token);
            }
            return static_cast<float>(value);
        }
    }
    return static_cast<float>(convertTerminated(token, n, [](const char* s) { return std::atof(s); }));
}

float colladaFloat(const char* text)
{
    return text != nullptr && text[0] != '\0' ? colladaFloat(text, std::strlen(text)) : 0.0f;
}

template <> float convertColladaToken<daeFloatKind>(const char* token, size_t n)
{
    return colladaFloat(token, n);
}

template <> int32_t convertColladaToken<daeIntKind>(const char* token, size_t n)
{
    // Up to nine digits, with or without a minus sign, cannot overflow: those convert in place.
    const bool negative = token[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (n > start && n - start <= 9) {
        int32_t value = 0;
        size_t i = start;
        while (i < n && token[i] >= '0' && token[i] <= '9') {
            value = value * 10 + (token[i] - '0');
            ++i;
        }
        if (i == n) {
            return negative ? -value : value;
        }
    }
    return convertTerminated(token, n, [](const char* s) { return std::atoi(s); });
}

template <> uint32_t convertColladaToken<daeUintKind>(const char* token, size_t n)
{
    return static_cast<uint32_t>(convertColladaToken<daeIntKind>(token, n));
}

template <> bool convertColladaToken<daeBoolKind>(const char* token, size_t)
{
    return token[0] == 't' || token[0] == 'T';
}

template <> const char* convertColladaToken<daeNameKind>(const char* token, size_t n)
{
    return daeStringPool::copyString(token, n);
}

template <typename Kind>
void parseStaticValues(daeElement* element, const char* text, size_t length, typename Kind::Value* first,
                       typename Kind::Value* end)
{
    using V = typename Kind::Value;
    daeCarry& carry = carryFor(element);
    StaticSink<V> sink{carry.position != nullptr ? static_cast<V*>(carry.position) : first, end};
    parsePiece<Kind>(carry, text, length, sink);
}

template <typename Kind>
void parseValueList(daeElement* element, const char* text, size_t length,
                    std::vector<typename Kind::Value>& list, uint64_t limit)
{
    daeCarry& carry = carryFor(element);
    ListSink<typename Kind::Value> sink{list, limit};
    parsePiece<Kind>(carry, text, length, sink);
}

template void parseStaticValues<daeFloatKind>(daeElement*, const char*, size_t, float*, float*);
template void parseStaticValues<daeIntKind>(daeElement*, const char*, size_t, int32_t*, int32_t*);
template void parseStaticValues<daeUintKind>(daeElement*, const char*, size_t, uint32_t*, uint32_t*);
template void parseStaticValues<daeBoolKind>(daeElement*, const char*, size_t, bool*, bool*);
template void parseStaticValues<daeNameKind>(daeElement*, const char*, size_t, const char**, const char**);
template void parseValueList<daeFloatKind>(daeElement*, const char*, size_t, std::vector<float>&, uint64_t);
template void parseValueList<daeUintKind>(daeElement*, const char*, size_t, std::vector<uint32_t>&, uint64_t);
template void parseValueList<daeNameKind>(daeElement*, const char*, size_t, std::vector<const char*>&,
                                          uint64_t);

bool appendText(char*& text, size_t& length, size_t& capacity, const char* piece, size_t n)
{
    if (n == 0) {
        return true;
    }
    if (length + n + 1 > capacity) {
        // Doubling keeps a text that arrives in many pieces linear to gather.
        const size_t grownCapacity = length + n + 1 > capacity * 2 ? length + n + 1 : capacity * 2;
        char* grown = static_cast<char*>(PSmallBlockPool::allocate(grownCapacity));
        if (grown == nullptr) {
            return false;
        }
        if (length > 0) {
            std::memcpy(grown, text, length);
        }
        PSmallBlockPool::free(text);
        text = grown;
        capacity = grownCapacity;
    }
    std::memcpy(text + length, piece, n);
    length += n;
    text[length] = '\0';
    return true;
}

daeElementWithStringContent::~daeElementWithStringContent()
{
    PSmallBlockPool::free(content);
}

void daeElementWithStringContent::appendContent(const char* text, size_t length)
{
    if (text != nullptr) {
        (void)appendText(content, contentLength, contentCapacity, text, length);
    }
}

void daeElementWithLinkContent::appendContent(const char* text, size_t length)
{
    if (!link.isRegistered()) {
        link.setRegistered();
        pushLink(&link);
    }
    if (text != nullptr) {
        (void)link.append(text, length);
    }
}

} // namespace Ruviv
