#include "core/detail/PXMLNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ruviv::detail {

namespace {

int32_t wrapToInt32(long long value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// Bytes strtod skips before a number and stops at after one.
bool isNumberEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight decimal digit bytes, read as one little-endian word, into their value; false when a byte
// is no digit. The bytes are combined in pairs, then fours, then all eight, by multiplication.
bool readEightDigits(const char* text, uint32_t& value)
{
    uint64_t word = 0;
    std::memcpy(&word, text, 8);
    if ((((word + 0x4646464646464646ull) | (word - 0x3030303030303030ull)) & 0x8080808080808080ull) != 0) {
        return false;
    }
    word -= 0x3030303030303030ull;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FFull) * 0x000F424000000064ull +
            ((word >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >>
           32;
    value = static_cast<uint32_t>(word);
    return true;
}

// The writer's form of a float, "%.9e": [-]d.ddddddddde(+|-)dd, through the same exact reading as
// readExactDecimal below.
bool readWriterDecimal(const char* text, const char* end, double& value)
{
    const bool negative = text != end && *text == '-';
    const char* t = text + (negative ? 1 : 0);
    if (end - t != 15 || t[1] != '.' || t[11] != 'e' || (t[12] != '+' && t[12] != '-') || !isDigit(t[0]) ||
        !isDigit(t[10]) || !isDigit(t[13]) || !isDigit(t[14])) {
        return false;
    }
    uint32_t middle = 0;
    if (!readEightDigits(t + 2, middle)) {
        return false;
    }
    const uint64_t mantissa = static_cast<uint64_t>(t[0] - '0') * 1000000000ull + uint64_t{middle} * 10 +
                              static_cast<uint64_t>(t[10] - '0');
    const int exponent = (t[13] - '0') * 10 + (t[14] - '0');
    const int scale = (t[12] == '-' ? -exponent : exponent) - 9;
    if (scale < -22 || scale > 22) {
        return false;
    }
    const auto m = static_cast<double>(mantissa);
    const double magnitude = scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale];
    value = negative ? -magnitude : magnitude;
    return true;
}

// A decimal number [-]digits[.digits][(e|E)[+|-]digits] filling [text, end) whose digits make an
// integer m below 2^53 and whose power of ten p lies within 10^-22..10^22: both are exact doubles,
// so m * p or m / p, rounded once, is the correctly rounded value strtod gives. False for any other
// text.
bool readExactDecimal(const char* text, const char* end, double& value)
{
    const char* c = text;
    const bool negative = c != end && *c == '-';
    c += negative ? 1 : 0;
    uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool any = false;
    for (; c != end && isDigit(*c); ++c) {
        any = true;
        if (mantissa == 0 && *c == '0') {
            continue;
        }
        if (++digits > 16) {
            return false;
        }
        mantissa = mantissa * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (c != end && *c == '.') {
        for (++c; c != end && isDigit(*c); ++c) {
            any = true;
            --scale;
            if (mantissa == 0 && *c == '0') {
                continue;
            }
            if (++digits > 16) {
                return false;
            }
            mantissa = mantissa * 10 + static_cast<uint64_t>(*c - '0');
        }
    }
    if (!any) {
        return false;
    }
    if (c != end && (*c == 'e' || *c == 'E')) {
        ++c;
        const bool negativeExponent = c != end && *c == '-';
        c += c != end && (*c == '-' || *c == '+') ? 1 : 0;
        if (c == end) {
            return false;
        }
        int exponent = 0;
        for (; c != end && isDigit(*c); ++c) {
            if (exponent < 100000) {
                exponent = exponent * 10 + (*c - '0');
            }
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (c != end) {
        return false;
    }
    if (mantissa == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (mantissa >= (uint64_t{1} << 53) || scale < -22 || scale > 22) {
        return false;
    }
    const auto m = static_cast<double>(mantissa);
    const double magnitude = scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale];
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool readXMLInteger(const char* text, const char* end, int32_t& value)
{
    // from_chars reads what strtoll reads from text that starts with a digit or a minus sign, and
    // stops where strtoll stops; it refuses the rest (and values beyond 64 bits, where strtoll
    // saturates).
    long long wide = 0;
    if (std::from_chars(text, end, wide).ec != std::errc()) {
        return false;
    }
    value = wrapToInt32(wide);
    return true;
}

int32_t parseXMLInteger(const char* text, const char* end)
{
    int32_t value = 0;
    return readXMLInteger(text, end, value) ? value : wrapToInt32(std::strtoll(text, nullptr, 10));
}

bool readXMLFloat(const char* text, const char* end, float& value)
{
    double wide = 0.0;
    if (readWriterDecimal(text, end, wide) || readExactDecimal(text, end, wide)) {
        value = static_cast<float>(wide);
        return true;
    }
    // from_chars rounds correctly as strtod does. It is asked only about text that starts like a
    // decimal number, so inf, nan and their payloads stay with strtod, and its answer counts only
    // when it read the whole text, so that a hexadecimal form or anything strtod might read on is
    // declined.
    const char* digits = text != end && *text == '-' ? text + 1 : text;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) {
        return false;
    }
    const std::from_chars_result read = std::from_chars(text, end, wide);
    if (read.ec != std::errc() || read.ptr != end) {
        return false;
    }
    value = static_cast<float>(wide);
    return true;
}

float parseXMLFloat(const char* text, const char* end)
{
    float value = 0.0f;
    return readXMLFloat(text, end, value) ? value : static_cast<float>(std::strtod(text, nullptr));
}

bool readXMLFloats(const char* text, const char* end, float* values, uint32_t n)
{
    float read[4] = {};
    if (n > 4) {
        return false;
    }
    const char* cursor = text;
    for (uint32_t i = 0; i < n; ++i) {
        while (cursor != end && *cursor == ' ') {
            ++cursor;
        }
        if (cursor == end) {
            break;
        }
        const char* stop = cursor;
        while (stop != end && !isNumberEnd(*stop)) {
            ++stop;
        }
        if (stop != end && *stop != ' ') {
            return false;
        }
        if (!readXMLFloat(cursor, stop, read[i])) {
            return false;
        }
        cursor = stop;
    }
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = read[i];
    }
    return true;
}

void parseXMLFloats(const char* text, const char* end, float* values, uint32_t n)
{
    if (readXMLFloats(text, end, values, n)) {
        return;
    }
    const char* cursor = text;
    for (uint32_t i = 0; i < n; ++i) {
        char* stop = nullptr;
        const double value = std::strtod(cursor, &stop);
        values[i] = stop == cursor ? 0.0f : static_cast<float>(value);
        cursor = stop;
    }
}

uint8_t parseXMLHexByte(const char* text, const char* end)
{
    uint32_t value = 0;
    for (const char* c = text; c != end; ++c) {
        const uint32_t digit = kXMLHexDigits.value[static_cast<uint8_t>(*c)];
        if (digit >= 16) {
            break;
        }
        value = (value << 4 | digit) & 0xFFu;
    }
    return static_cast<uint8_t>(value);
}

char* formatXMLFloat(char* text, float value)
{
    // to_chars with a precision writes what printf writes, exactly rounded, without printf's
    // parsing of a format; infinities and NaNs keep printf's spelling.
    if (!std::isfinite(value)) {
        return text + std::snprintf(text, kMaxNumberText, "%.9e", static_cast<double>(value));
    }
    return std::to_chars(text, text + kMaxNumberText, static_cast<double>(value),
                         std::chars_format::scientific, 9)
        .ptr;
}

char* formatXMLInteger(char* text, int32_t value)
{
    return std::to_chars(text, text + kMaxNumberText, value).ptr;
}

char* formatXMLHexByte(char* text, uint8_t value)
{
    constexpr char kDigits[] = "0123456789abcdef";
    if (value >= 16) {
        *text++ = kDigits[value >> 4];
    }
    *text++ = kDigits[value & 15];
    return text;
}

} // namespace Ruviv::detail
