#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ruviv {

// Converts NUL-terminated UTF-8 text into UTF-16 code units in [destination, destinationEnd).
// Characters up to 0xFFFF (outside the surrogate range) take one unit, characters from 0x10000 to
// 0x10FFFF a surrogate pair. The conversion stops at the source's terminator or when the
// destination is full, and writes a 0 unit when room is left.
//
// Returns the number of units written, the terminator included when one was written; the count is
// negated when the conversion stopped as failed: an encoded surrogate, a value above 0x10FFFF, a
// pair that does not fit, a lead byte without its continuation bytes (also one cut short by the
// terminator), or an overlong encoding. Null arguments or an end before the destination give 0 and
// write nothing. Any thread.
int32_t utf8ToUtf16(const char* source, char16_t* destination, char16_t* destinationEnd);

// Converts `size` bytes of UTF-16 text (big-endian units when bigEndian, else little-endian), a
// leading byte-order mark dropped, into UTF-8 appended to `out`. Surrogate pairs become one
// character of four bytes. Returns -1 when the whole text converted; else the byte offset of the
// first unit that does not (an unpaired surrogate, or a last unit cut short by an odd size), with
// `out` holding what came before it. Any thread.
int64_t utf16ToUtf8(const uint8_t* bytes, size_t size, bool bigEndian, std::string& out);

} // namespace Ruviv
