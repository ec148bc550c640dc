/*
 * Converts text between the forms the game works with: letter case, numbers, lists, colours, wide
 * strings, UTF-8 and base64 positions. The functions build new values from their arguments and
 * keep no state between calls. List and vector parsing start from splitString, hexToColor goes
 * through hexToRgb and hexToBytes, and the UTF-8 directions rest on appendUtf8 and classifyLead.
 * Narrow and wide overloads that replace, erase or cut text share templates, so a change there
 * reaches both. Malformed input gives a default, a clamped value, an empty optional or a
 * replacement character.
 */
#include "Foundation/StringUtils.h"

#include "base/PPrint.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Plain range arithmetic keeps the result independent of the locale, and the bytes of multi-byte
// UTF-8 sequences, which lie outside A-Z, pass through unchanged.
char toLowerC(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char toUpperC(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A double rounded to float; values beyond the float range become infinity of their sign instead of
// relying on an out-of-range conversion.
float roundToFloat(double value)
{
    if (value > FLT_MAX) {
        return HUGE_VALF;
    }
    if (value < -FLT_MAX) {
        return -HUGE_VALF;
    }
    // NaN fails both comparisons above and arrives here, where the cast keeps it NaN.
    return static_cast<float>(value);
}

// Each piece is read by a stream, which skips leading blanks and ignores what follows the number:
// "1, 2x,abc" gives 1 and 2. A number outside the range of the type fails the read and is left
// out, whereas stringToInt would clamp it.
template <class Number> std::vector<Number> stringToList(const std::string& text)
{
    std::vector<Number> values;
    for (const std::string& piece : splitString(text, ",", true)) {
        std::istringstream in(piece);
        Number value{};
        if (in >> value) {
            values.push_back(value);
        }
    }
    return values;
}

template <class String>
String replaceAllIn(const String& text, const String& pattern, const String& replacement)
{
    // An empty pattern would be found again at every position, so the loop below would never end.
    if (pattern.empty()) {
        return text;
    }
    String result = text;
    size_t position = result.find(pattern);
    while (position != String::npos) {
        result.replace(position, pattern.size(), replacement);
        // Searching on from behind the inserted text guarantees progress: replacing "x" by "xx" in
        // "axb" gives "axxb" and stops.
        position = result.find(pattern, position + replacement.size());
    }
    return result;
}

template <class String> String subStringOf(const String& text, size_t start, size_t count)
{
    // substr throws when start is greater than the size; start equal to the size is allowed and
    // gives an empty string.
    return start <= text.size() ? text.substr(start, count) : String();
}

// The lead byte carries the highest bits and each following byte six more. U+20AC falls in the
// three-byte case: 0x20AC >> 12 is 2, giving 0xE2, then the two lower groups 0x02 and 0x2C give
// 0x82 and 0xAC.
void appendUtf8(std::string& out, uint32_t codePoint)
{
    // Replacing first lets the length choice below work on a valid code point, so the last branch
    // never sees more than 21 bits.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        codePoint = kReplacementCharacter;
    }
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Length of the sequence a lead byte starts and the range its second byte must lie in; the narrowed
// second-byte ranges exclude overlong forms, surrogates and values above U+10FFFF. Length 0 for a
// byte that cannot start a sequence.
struct Utf8Lead
{
    int length = 0;
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
};

Utf8Lead classifyLead(uint8_t byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    // After 0xE0 a second byte below 0xA0 would encode a value under U+0800, which fits in two
    // bytes.
    if (byte == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    // 0xED also lies inside the general range tested next, so this case has to come first. Its
    // limit of 0x9F ends at U+D7FF, just before the surrogates.
    if (byte == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (byte == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    // Reached by continuation bytes 0x80-0xBF, by 0xC0 and 0xC1, which could only start overlong
    // forms, and by 0xF5-0xFF. ASCII bytes also end here, but fromUtf8 handles them before asking.
    return {};
}

} // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& separator, bool skipEmpty)
{
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty()) {
            pieces.push_back(text);
        }
        return pieces;
    }
    size_t position = 0;
    while (position < text.size()) {
        size_t found = text.find(separator, position);
        if (found == std::string::npos) {
            found = text.size();
        }
        std::string piece = text.substr(position, found - position);
        if (!skipEmpty || !piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        // The loop ends once position reaches the text size, so the empty piece after a final
        // separator is added here. Only a one-character separator can be found at the last index;
        // a longer one at the end adds no piece.
        if (!skipEmpty && found == text.size() - 1) {
            pieces.emplace_back();
        }
        position = found + separator.size();
    }
    return pieces;
}

std::string toUpperCase(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        c = toUpperC(c);
    }
    return result;
}

std::string toLowerCase(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        c = toLowerC(c);
    }
    return result;
}

int stringToInt(const std::string& text)
{
    // strtol itself saturates at the limits of long; the comparisons below then narrow the result
    // to int where long is wider.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

float stringToFloat(const std::string& text)
{
    return roundToFloat(std::strtod(text.c_str(), nullptr));
}

float stringToFloatChecked(const std::string& text, bool& ok)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    // The first test rejects text without a number, the second anything left over: "2.5x" and "2.5
    // " return 2.5 with ok false. Comparing with size() also rejects text with a zero byte inside,
    // where strtod stops.
    ok = end != start && static_cast<size_t>(end - start) == text.size();
    return roundToFloat(value);
}

bool stringToBool(const std::string& text)
{
    std::string lower = toLowerCase(text);
    // Nothing is trimmed, so " true" with a leading blank is false.
    return lower == "true" || lower == "yes" || lower == "1" || lower == "t";
}

Vector2 stringToVector2(const std::string& text)
{
    const std::vector<std::string> pieces = splitString(text, ",", true);
    if (pieces.empty()) {
        return Vector2();
    }
    const float x = stringToFloat(pieces[0]);
    // Because empty pieces were skipped, ",3" has the single piece "3" and gives (3, 3), not (0,
    // 3).
    return Vector2(x, pieces.size() == 2 ? stringToFloat(pieces[1]) : x);
}

std::vector<int> stringToIntList(const std::string& text)
{
    return stringToList<int>(text);
}

std::vector<float> stringToFloatList(const std::string& text)
{
    return stringToList<float>(text);
}

std::optional<std::vector<uint8_t>> hexToBytes(const std::string& text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::istringstream in(text.substr(2 * i, 2));
        unsigned int value = 0;
        // The stream stops at the first character that is no hexadecimal digit, so "4g" still
        // gives 4, while "g4" fails and gives 0.
        if (!(in >> std::hex >> value)) {
            value = 0;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}

std::optional<std::array<uint8_t, 3>> hexToRgb(std::string_view text)
{
    constexpr size_t kDigitCount = 6;
    bool valid = text.size() >= kDigitCount;
    for (size_t i = 0; valid && i < kDigitCount; ++i) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 127 can have.
        valid = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!valid) {
        // hexToBytes would give fewer than three bytes, or none, for such text, and a value for a pair
        // that is not a number; black is the defined result for a colour the content got wrong.
        const int shown = static_cast<int>(std::min<size_t>(text.size(), 64));
        // A string_view need not end in a zero byte, so the precision bounds what is read, at most
        // 64 characters. An empty view may have a null data pointer, hence the literal.
        Ruviv::printf("Colour \"%.*s\" is not hexadecimal RRGGBB; using black\n", shown,
                      text.empty() ? "" : text.data());
        return std::nullopt;
    }
    // The dereference relies on the check above: six characters are an even length, so hexToBytes
    // returns a value, and it holds exactly three bytes.
    const std::vector<uint8_t> bytes = *hexToBytes(std::string(text.substr(0, kDigitCount)));
    return std::array<uint8_t, 3>{bytes[0], bytes[1], bytes[2]};
}

Vectormath::Aos::Vector3 hexToColor(const std::string& text)
{
    const std::optional<std::array<uint8_t, 3>> rgb = hexToRgb(text);
    if (!rgb) {
        return Vectormath::Aos::Vector3(0.0f);
    }
    // For example, "FF8000" has the bytes 255, 128 and 0 and gives about (1, 0.502, 0).
    return Vectormath::Aos::Vector3((*rgb)[0] / 255.0f, (*rgb)[1] / 255.0f, (*rgb)[2] / 255.0f);
}

std::string intToString(int value)
{
    return std::to_string(value);
}

std::wstring intToWideString(int value)
{
    std::wostringstream out;
    out << value;
    return out.str();
}

std::string floatToString(float value)
{
    std::ostringstream out;
    // 1234567 has more than six digits and comes out as "1.23457e+06", so the text may not read
    // back as the same float.
    out << value;
    return out.str();
}

std::wstring floatToWideString(float value)
{
    std::wostringstream out;
    out << value;
    return out.str();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.starts_with(prefix);
}

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.starts_with(prefix);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // Without this test the unsigned subtraction below would wrap round and substr would throw.
    if (suffix.size() > text.size()) {
        return false;
    }
    return toLowerCase(text.substr(text.size() - suffix.size())) == toLowerCase(suffix);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string subString(const std::string& text, size_t start, size_t count)
{
    return subStringOf(text, start, count);
}

std::wstring subString(const std::wstring& text, size_t start, size_t count)
{
    return subStringOf(text, start, count);
}

std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    return replaceAllIn(text, pattern, replacement);
}

std::wstring replaceAll(const std::wstring& text, const std::wstring& pattern,
                        const std::wstring& replacement)
{
    return replaceAllIn(text, pattern, replacement);
}

std::string eraseAll(const std::string& text, const std::string& pattern)
{
    // Text that closes up around a removed part is not searched again: erasing "ab" from "aabb"
    // leaves "ab".
    return replaceAllIn(text, pattern, std::string());
}

std::wstring eraseAll(const std::wstring& text, const std::wstring& pattern)
{
    return replaceAllIn(text, pattern, std::wstring());
}

std::wstring toWideString(const std::string& text)
{
    std::wstring result(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Going through unsigned char prevents sign extension: byte 0xE9 must become U+00E9, not a
        // huge or negative value.
        result[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
    return result;
}

std::string toNarrowString(const std::wstring& text)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        result[i] = static_cast<char>(static_cast<uint32_t>(text[i]) & 0xFF);
    }
    return result;
}

std::string toUtf8(const std::wstring& text)
{
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        // Every wchar_t is taken as a whole code point, so the two halves of a surrogate pair
        // become two U+FFFD.
        appendUtf8(result, static_cast<uint32_t>(c));
    }
    return result;
}

std::wstring fromUtf8(const std::string& bytes)
{
    std::wstring result;
    result.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0x80) {
            result += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        Utf8Lead sequence = classifyLead(lead);
        if (sequence.length == 0) {
            result += kReplacementCharacter;
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
        uint32_t codePoint = lead & (0xFF >> (sequence.length + 1));
        int taken = 1;
        while (taken < sequence.length && i + taken < bytes.size()) {
            uint8_t next = static_cast<uint8_t>(bytes[i + taken]);
            uint8_t low = taken == 1 ? sequence.secondLow : 0x80;
            uint8_t high = taken == 1 ? sequence.secondHigh : 0xBF;
            // The offending byte is not counted in taken, so the outer loop looks at it again as a
            // possible lead: E2 82 41 gives U+FFFD and then "A".
            if (next < low || next > high) {
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        result += taken == sequence.length ? static_cast<wchar_t>(codePoint) : kReplacementCharacter;
        // taken is at least 1, so decoding moves forward even when the lead byte alone was usable.
        i += static_cast<size_t>(taken);
    }
    return result;
}

bool isBase64Character(char character)
{
    // strchr also finds the terminating zero of the alphabet, so a zero character has to be
    // excluded first.
    return character != '\0' && std::strchr(kBase64Alphabet, character) != nullptr;
}

int base64Index(char character)
{
    const char* found = character != '\0' ? std::strchr(kBase64Alphabet, character) : nullptr;
    // "A" also has index 0; a caller that must tell it from a foreign character needs
    // isBase64Character.
    return found != nullptr ? static_cast<int>(found - kBase64Alphabet) : 0;
}
