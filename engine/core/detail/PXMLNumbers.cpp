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

// The doubles nearest to 10^-54 .. 10^29, the powers the writer's form of a float takes with its
// nine decimals: 10^(exponent - 9) for the exponents -45 .. 38 of the floats.
constexpr int kLeastWrittenScale = -54;
constexpr double kWrittenScales[] = {
    1e-54, 1e-53, 1e-52, 1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41,
    1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27,
    1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
    1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
    1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,
    1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29};
constexpr int kWrittenScaleCount = static_cast<int>(sizeof(kWrittenScales) / sizeof(kWrittenScales[0]));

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

// The float that strtod rounded to a float gives for the decimal value m * 10^scale (m below 2^53,
// scale within the table above), through one multiplication; false when that cannot be told so.
// The factor for 10^scale and the product are each rounded once, by at most half a unit in the last
// place relative, so the product lies within three units in the last place of the correctly rounded
// double strtod gives. The two round to the same float unless a point halfway between two floats
// lies between them: the double of such a point has 0x10000000 as its 29 low bits, and a product
// whose low bits lie within 8 of that is refused. So are products outside the normal floats, whose
// halfway points lie elsewhere.
bool roundWrittenScale(uint64_t m, int scale, float& value)
{
    const int index = scale - kLeastWrittenScale;
    if (index < 0 || index >= kWrittenScaleCount) {
        return false;
    }
    const double product = static_cast<double>(m) * kWrittenScales[index];
    uint64_t bits = 0;
    std::memcpy(&bits, &product, 8);
    const uint64_t low = bits & 0x1FFFFFFFull;
    if (product < 0x1p-126 || product >= 0x1p127 || (low > 0x10000000ull - 8 && low < 0x10000000ull + 8)) {
        return false;
    }
    value = static_cast<float>(product);
    return true;
}

// The writer's form of a float, "%.9e": [-]d.ddddddddde(+|-)dd, read as strtod rounded to a float
// reads it.
bool readWriterFloat(const char* text, const char* end, float& value)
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
    float magnitude = 0.0f;
    if (mantissa != 0 && !roundWrittenScale(mantissa, scale, magnitude)) {
        if (scale < -22 || scale > 22) {
            return false;
        }
        // Both factors exact, the one rounding is strtod's.
        const auto m = static_cast<double>(mantissa);
        magnitude = static_cast<float>(scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale]);
    }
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
    if (readWriterFloat(text, end, value)) {
        return true;
    }
    double wide = 0.0;
    if (readExactDecimal(text, end, wide)) {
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
