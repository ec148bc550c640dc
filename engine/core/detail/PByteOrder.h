#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ruviv::detail {

// Big-endian fields of the engine's binary files, read from and written to unaligned bytes.

inline uint32_t loadBigEndian32(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

inline void storeBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Turns `size` bytes of little-endian words of `unit` bytes (2 or 4) into big-endian order or back,
// in place; any other unit leaves the bytes as they are. A trailing partial word is left alone.
inline void swapWords(uint8_t* bytes, size_t size, uint32_t unit)
{
    if (unit == 4) {
        for (size_t i = 0; i + 4 <= size; i += 4) {
            uint32_t word;
            std::memcpy(&word, bytes + i, 4);
            word = __builtin_bswap32(word);
            std::memcpy(bytes + i, &word, 4);
        }
    } else if (unit == 2) {
        for (size_t i = 0; i + 2 <= size; i += 2) {
            const uint8_t first = bytes[i];
            bytes[i] = bytes[i + 1];
            bytes[i + 1] = first;
        }
    }
}

// Copies `size` bytes (a multiple of 4) of 32-bit words from `source` to `destination`, turning
// big-endian words into host order; the same turn makes host-order words big-endian.
inline void copyBigEndianWords(uint8_t* destination, const uint8_t* source, uint32_t size)
{
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t word = loadBigEndian32(source + i);
        std::memcpy(destination + i, &word, 4);
    }
}

} // namespace Ruviv::detail
