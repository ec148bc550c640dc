#include "core/detail/PXMLNumbers.h"

#include <charconv>
#include <cstdlib>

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
    // from_chars rounds correctly as strtod does. It is asked only about text that starts like a
    // decimal number, so inf, nan and their payloads stay with strtod, and its answer counts only
    // when it read the whole text, so that a hexadecimal form or anything strtod might read on is
    // declined.
    const char* digits = text != end && *text == '-' ? text + 1 : text;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) {
        return false;
    }
    double wide = 0.0;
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

} // namespace Ruviv::detail
