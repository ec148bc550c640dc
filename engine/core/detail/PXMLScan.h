#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// The scans the XML reader makes over the bytes of its stream's buffer, [bytes, bytes + count):
// byte classes, runs of token bytes, quotes and data values in hexadecimal, several bytes at a
// time with SSE2 where the target has it, byte by byte where it does not.

// The bytes the tokenizer folds (blanks), and those that outside quotes only lengthen the token:
// all but blanks and the delimiters the tokenizer acts on.
struct PXMLByteClasses
{
    bool blank[256];
    bool plain[256];

    constexpr PXMLByteClasses() : blank(), plain()
    {
        for (int c = 0; c < 256; ++c) {
            blank[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            plain[c] = !(blank[c] || c == '"' || c == '>' || c == '=');
        }
    }
};

inline constexpr PXMLByteClasses kXMLBytes;

// The position of the first byte at or after `at` that is not plain, or count.
size_t findXMLPlainRunEnd(const uint8_t* bytes, size_t at, size_t count);

// The position of the first double quote at or after `at`, or count.
size_t findXMLQuote(const uint8_t* bytes, size_t at, size_t count);

// Data bytes written as hexadecimal digits, each value followed by a blank, from bytes[at] (the
// start of a value or a blank) on, at most `wanted` of them into out, each the low eight bits of
// its digits as parseXMLHexByte reads it; `taken` is the count read. The position after the blank
// of the last value read, or after the blanks before the first value left. Values of one or two
// digits are read while three bytes are left; longer ones only where a window of 64 bytes holds
// them. The caller reads the values left its own way, to the same result.
size_t readXMLHexBytes(const uint8_t* bytes, size_t count, size_t at, uint8_t* out, uint64_t wanted,
                       uint64_t& taken);

} // namespace Ruviv::detail
