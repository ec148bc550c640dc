#include "xml/XMLNesting.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// TinyXML's tests of characters, in the "C" locale the program keeps: white space, and the
// characters that may start and continue a name (every byte from 127 up counts as a letter). One
// table lookup each, since the walk asks them of nearly every byte.
struct CharacterClasses
{
    static constexpr uint8_t kWhite = 1;
    static constexpr uint8_t kNameStart = 2;
    static constexpr uint8_t kNameChar = 4;

    constexpr CharacterClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            const bool white = c == ' ' || (c >= '\t' && c <= '\r');
            const bool nameStart = c >= 127 || alpha || c == '_';
            const bool nameChar = nameStart || digit || c == '-' || c == '.' || c == ':';
            flags[c] = static_cast<uint8_t>((white ? kWhite : 0) | (nameStart ? kNameStart : 0) |
                                            (nameChar ? kNameChar : 0));
        }
    }
    uint8_t flags[256] = {};
};

constexpr CharacterClasses kCharacterClasses;

bool isWhite(unsigned char c)
{
    return (kCharacterClasses.flags[c] & CharacterClasses::kWhite) != 0;
}

bool isNameStart(unsigned char c)
{
    return (kCharacterClasses.flags[c] & CharacterClasses::kNameStart) != 0;
}

bool isNameChar(unsigned char c)
{
    return (kCharacterClasses.flags[c] & CharacterClasses::kNameChar) != 0;
}

// How many bytes TinyXML's UTF-8 reader takes as one character that starts with c.
constexpr int utf8Length(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF) {
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        return 4;
    }
    return 1;
}

// The bytes that end a run of plain text, one flag bit each: kAnyRun for the terminator, the start
// of a character reference and the leads of multi-byte characters, which end every run; the others
// for the end bytes of text ('<') and of quoted values, which end only their own runs.
struct TextStops
{
    static constexpr uint8_t kAnyRun = 1;

    constexpr TextStops()
    {
        for (int c = 0; c < 256; ++c) {
            const bool always = c == 0 || c == '&' || utf8Length(static_cast<unsigned char>(c)) != 1;
            flags[c] = static_cast<uint8_t>((always ? kAnyRun : 0) | endFlag(static_cast<unsigned char>(c)));
        }
    }
    // The flag of a run's end byte; 0 for a byte that has none.
    static constexpr uint8_t endFlag(unsigned char end)
    {
        return end == '<' ? 2 : end == '"' ? 4 : end == '\'' ? 8 : 0;
    }
    uint8_t flags[256] = {};
};

constexpr TextStops kTextStops;

class NestingWalk
{
public:
    NestingWalk(const char* text, int limit) : p(reinterpret_cast<const unsigned char*>(text)), limit(limit)
    {
    }

    int run();

private:
    void skipWhite();
    bool startsWith(const char* tag) const;
    bool startsWithIgnoringCase(const char* tag) const;
    void skipPast(const char* end);
    bool markup();
    bool declaration();
    bool elementTag();
    bool endTag();
    bool attribute();
    bool readText(unsigned char end);
    bool readCharacters(unsigned char end);
    bool readCharacter();

    const unsigned char* p;
    int limit;
    int depth = 0;
    int deepest = 0;
};

int NestingWalk::run()
{
    skipWhite();
    while (*p != 0 && deepest <= limit) {
        bool goesOn = true;
        if (depth == 0) {
            // Between top-level nodes anything but markup ends the document.
            goesOn = *p == '<' && markup();
        } else if (*p != '<') {
            goesOn = readText('<');
        } else if (p[1] == '/') {
            goesOn = endTag();
        } else {
            goesOn = markup();
        }
        if (!goesOn) {
            break;
        }
        skipWhite();
    }
    return deepest;
}

// White space as TinyXML skips it in UTF-8 mode, with the byte-order marks it skips among it.
void NestingWalk::skipWhite()
{
    for (;;) {
        if (p[0] == 0xEF &&
            ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)))) {
            p += 3;
        } else if (*p != 0 && isWhite(*p)) {
            ++p;
        } else {
            return;
        }
    }
}

bool NestingWalk::startsWith(const char* tag) const
{
    size_t i = 0;
    while (tag[i] != 0 && p[i] == static_cast<unsigned char>(tag[i])) {
        ++i;
    }
    return tag[i] == 0;
}

bool NestingWalk::startsWithIgnoringCase(const char* tag) const
{
    size_t i = 0;
    while (tag[i] != 0 && p[i] != 0 && p[i] < 128 && std::tolower(p[i]) == tag[i]) {
        ++i;
    }
    return tag[i] == 0;
}

// To after the first end, or to the terminator when there is none.
void NestingWalk::skipPast(const char* end)
{
    const char* found = std::strstr(reinterpret_cast<const char*>(p), end);
    p = found != nullptr ? reinterpret_cast<const unsigned char*>(found) + std::strlen(end)
                         : p + std::strlen(reinterpret_cast<const char*>(p));
}

// A node that starts at '<', told apart in TinyXML's order.
bool NestingWalk::markup()
{
    if (startsWithIgnoringCase("<?xml")) {
        return declaration();
    }
    if (startsWith("<!--")) {
        p += 4;
        skipPast("-->");
        return true;
    }
    if (startsWith("<![CDATA[")) {
        p += 9;
        skipPast("]]>");
        return true;
    }
    if (p[1] != '!' && isNameStart(p[1])) {
        return elementTag();
    }
    // Anything else is an unknown node that ends at the next '>'.
    ++p;
    while (*p != 0 && *p != '>') {
        ++p;
    }
    if (*p == '>') {
        ++p;
    }
    return true;
}

bool NestingWalk::declaration()
{
    p += 5;
    while (*p != 0) {
        if (*p == '>') {
            ++p;
            return true;
        }
        skipWhite();
        if (startsWithIgnoringCase("version") || startsWithIgnoringCase("encoding") ||
            startsWithIgnoringCase("standalone")) {
            if (!attribute()) {
                return false;
            }
        } else {
            while (*p != 0 && *p != '>' && !isWhite(*p)) {
                ++p;
            }
        }
    }
    return false;
}

// An element's start tag; its content follows one level deeper unless the tag closes itself.
bool NestingWalk::elementTag()
{
    ++p;
    while (isNameChar(*p)) {
        ++p;
    }
    // TinyXML links an element into the tree before it reads the rest of its tag.
    ++depth;
    deepest = std::max(deepest, depth);
    for (;;) {
        skipWhite();
        if (*p == 0) {
            return false;
        }
        if (*p == '/') {
            if (p[1] != '>') {
                return false;
            }
            p += 2;
            --depth;
            return true;
        }
        if (*p == '>') {
            ++p;
            return true;
        }
        if (!attribute()) {
            return false;
        }
    }
}

// "</", a name, white space and '>'. TinyXML also requires the open element's name and stops when it
// differs; counting on after that point can only give a greater depth.
bool NestingWalk::endTag()
{
    p += 2;
    while (isNameChar(*p)) {
        ++p;
    }
    skipWhite();
    if (*p != '>') {
        return false;
    }
    ++p;
    --depth;
    return true;
}

// name = value, the value quoted with ' or " or unquoted up to white space, '/' or '>'.
bool NestingWalk::attribute()
{
    skipWhite();
    if (!isNameStart(*p)) {
        return false;
    }
    while (isNameChar(*p)) {
        ++p;
    }
    skipWhite();
    if (*p != '=') {
        return false;
    }
    ++p;
    skipWhite();
    if (*p == '\'' || *p == '"') {
        const unsigned char quote = *p++;
        if (!readCharacters(quote) || *p == 0 || p[1] == 0) {
            return false;
        }
        ++p;
        return true;
    }
    while (*p != 0 && !isWhite(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') {
            return false;
        }
        ++p;
    }
    return *p != 0;
}

// Element text up to the '<' that ends it (which stays); false when the text runs to the end.
bool NestingWalk::readText(unsigned char end)
{
    return readCharacters(end) && *p != 0 && p[1] != 0;
}

// Characters up to the end byte or the terminator (which stay); false where TinyXML fails. Bytes
// that make a character of their own, which is most of any text, are passed over in one loop.
bool NestingWalk::readCharacters(unsigned char end)
{
    for (;;) {
        if (const uint8_t stops = TextStops::kAnyRun | TextStops::endFlag(end); stops != TextStops::kAnyRun) {
            while ((kTextStops.flags[*p] & stops) == 0) {
                ++p;
            }
        } else {
            while ((kTextStops.flags[*p] & TextStops::kAnyRun) == 0 && *p != end) {
                ++p;
            }
        }
        if (*p == 0 || *p == end) {
            return true;
        }
        if (!readCharacter()) {
            return false;
        }
    }
}

// One character of text or of a quoted value as TinyXML reads it: a character reference "&#…;" or
// "&#x…;" reaches to the first ';' when the digits before it (back to the last '#' or 'x') are
// digits, whatever lies between; a multi-byte lead takes its following bytes unseen. False where
// TinyXML fails.
bool NestingWalk::readCharacter()
{
    if (*p == '&' && p[1] == '#' && p[2] != 0) {
        const bool hex = p[2] == 'x';
        if (hex && p[3] == 0) {
            return false;
        }
        const char* start = reinterpret_cast<const char*>(p) + (hex ? 3 : 2);
        const char* semicolon = std::strchr(start, ';');
        if (semicolon == nullptr) {
            return false;
        }
        for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (hex ? std::isxdigit(c) == 0 : std::isdigit(c) == 0) {
                return false;
            }
        }
        p = reinterpret_cast<const unsigned char*>(semicolon) + 1;
        return true;
    }
    const int length = utf8Length(*p);
    for (int i = 1; i < length; ++i) {
        if (p[i] == 0) {
            // TinyXML steps past the terminator here and reads nothing more.
            return false;
        }
    }
    p += length;
    return true;
}

} // namespace

namespace Platform {

int measureXmlNesting(const char* text, int limit)
{
    return NestingWalk(text, limit).run();
}

} // namespace Platform
