#include "collada/older/DAETextParsers.h"

#include "collada/dom/daeContent.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <tinyxml.h>

namespace Ruviv::PCollada {

namespace {

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

const char* skipSpace(const char* text)
{
    while (isSpace(*text)) {
        ++text;
    }
    return text;
}

const char* skipToken(const char* text)
{
    while (*text != '\0' && !isSpace(*text)) {
        ++text;
    }
    return text;
}

// Whether the token starts as a decimal number does: a digit or '.', after a '-' or not.
bool startsDecimal(const char* token)
{
    const char c = token[0] == '-' ? token[1] : token[0];
    return (c >= '0' && c <= '9') || c == '.';
}

// The token read whole by from_chars, which is quick and gives what strtod and strtol give for a
// plain decimal number in the "C" locale; false (and the value untouched) for every other token: a
// '+' sign, hexadecimal, infinity, bytes after the number, a value out of range.
template <typename T> bool readDecimal(const char* token, const char* end, T& value)
{
    if (!startsDecimal(token)) {
        return false;
    }
    T read{};
    const auto [stop, error] = std::from_chars(token, end, read);
    if (error != std::errc() || stop != end) {
        return false;
    }
    value = read;
    return true;
}

} // namespace

void parseFloats(float* destination, const char* text, uint32_t count)
{
    if (text == nullptr) {
        return;
    }
    std::string token;
    const char* at = text;
    for (uint32_t i = 0; i < count; ++i) {
        at = skipSpace(at);
        if (*at == '\0') {
            break;
        }
        const char* end = skipToken(at);
        // A number never takes in the white space after it, so the token is read in place unless
        // strtod went past its end (a token of white space strtod skips, such as a vertical tab):
        // that one is read cut out.
        double value = 0.0;
        if (!readDecimal(at, end, value)) {
            if (std::memchr(at, ',', static_cast<size_t>(end - at)) != nullptr) {
                // A decimal comma, as some exporters write one under some locales.
                value = colladaFloat(at, static_cast<size_t>(end - at));
            } else {
                char* read = nullptr;
                value = std::strtod(at, &read);
                if (read > end) {
                    token.assign(at, end);
                    value = std::strtod(token.c_str(), nullptr);
                }
            }
        }
        destination[i] = static_cast<float>(value);
        at = end;
    }
}

void parseInts(int32_t* destination, const char* text, uint32_t count)
{
    const char* at = text != nullptr ? text : "";
    for (uint32_t i = 0; i < count; ++i) {
        at = skipSpace(at);
        const char* end = skipToken(at);
        long value = 0;
        if (!readDecimal(at, end, value)) {
            value = std::strtol(at, nullptr, 10);
        }
        destination[i] = static_cast<int32_t>(value);
        at = end;
    }
}

void parseNames(std::string* destination, const char* text, uint32_t count)
{
    const char* at = text != nullptr ? text : "";
    for (uint32_t i = 0; i < count; ++i) {
        at = skipSpace(at);
        const char* end = skipToken(at);
        destination[i].assign(at, end);
        at = end;
    }
}

void parseBools(uint8_t* destination, const char* text, uint32_t count)
{
    const char* at = text != nullptr ? text : "";
    for (uint32_t i = 0; i < count; ++i) {
        at = skipSpace(at);
        destination[i] = std::strncmp(at, "true", 4) == 0 ? 1 : 0;
        at = skipToken(at);
    }
}

uint32_t countTokens(const char* text)
{
    uint32_t count = 0;
    for (const char* at = skipSpace(text != nullptr ? text : ""); *at != '\0';
         at = skipSpace(skipToken(at))) {
        ++count;
    }
    return count;
}

uint32_t countChildElements(const TiXmlElement* element, const char* name)
{
    uint32_t count = 0;
    for (const TiXmlElement* child = element->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name)) {
        ++count;
    }
    return count;
}

const TiXmlElement* findTechnique(const TiXmlElement* element, const char* profile)
{
    for (const TiXmlElement* child = element->FirstChildElement("technique"); child != nullptr;
         child = child->NextSiblingElement("technique")) {
        const char* childProfile = child->Attribute("profile");
        if (childProfile != nullptr && std::strcmp(childProfile, profile) == 0) {
            return child;
        }
    }
    return nullptr;
}

} // namespace Ruviv::PCollada
