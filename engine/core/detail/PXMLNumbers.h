#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// The numbers of the XML database file as the C library reads them (atoi through strtoll wrapped to
// 32 bits, atof through strtod rounded to a float, blank-separated "%e" lists), fast for the plain
// decimal forms the writer makes. Each read* function declines (false, value untouched) text only
// the C library can read (a leading '+' or blank, hexadecimal, inf and nan, values out of range,
// text after a number); each parse* function takes text that ends with a zero byte at `end` or
// later and always answers, the C library finishing what the fast readers decline.

// A decimal integer at the start of [text, end).
[[nodiscard]] bool readXMLInteger(const char* text, const char* end, int32_t& value);
int32_t parseXMLInteger(const char* text, const char* end);

// A decimal number filling [text, end).
[[nodiscard]] bool readXMLFloat(const char* text, const char* end, float& value);
float parseXMLFloat(const char* text, const char* end);

// Up to n numbers separated by blanks in [text, end); the ones missing stay 0.
[[nodiscard]] bool readXMLFloats(const char* text, const char* end, float* values, uint32_t n);
void parseXMLFloats(const char* text, const char* end, float* values, uint32_t n);

// Hexadecimal digits at the start of [text, end), up to the first other byte, into a byte (the low
// eight bits of their value).
uint8_t parseXMLHexByte(const char* text, const char* end);

// The texts the writer gives numbers, at `text` (room for kMaxNumberText bytes): printf "%.9e" of
// a float, "%d" of an integer, "%x" of a byte. The end of the text written.
constexpr size_t kMaxNumberText = 48;
char* formatXMLFloat(char* text, float value);
char* formatXMLInteger(char* text, int32_t value);
char* formatXMLHexByte(char* text, uint8_t value);

// The value of a hexadecimal digit byte, 16 or more for any other byte.
struct PXMLHexDigits
{
    uint8_t value[256];

    constexpr PXMLHexDigits() : value()
    {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                                              : 0xFF;
        }
    }
};

inline constexpr PXMLHexDigits kXMLHexDigits;

} // namespace Ruviv::detail
