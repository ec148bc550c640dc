#pragma once

#include <concepts>
#include <cstdint>

// One-byte encodings of message values. Any thread.

// value over min..max in 254 steps: 0 is min, 254 is max. Values outside the range (and NaN, as min)
// are clamped first, so an object grown past its range still reads back as the range's end; min equal
// to max gives 0.
uint8_t quantizeToByte(float value, float min, float max);
// The inverse: min + (max − min) × byte / 254, where 254 and 255 both give max.
float dequantizeFromByte(uint8_t byte, float min, float max);

// Eight flags in one byte, the first in bit 0.
uint8_t packBools(bool b0, bool b1 = false, bool b2 = false, bool b3 = false, bool b4 = false,
                  bool b5 = false, bool b6 = false, bool b7 = false);

// One to eight flags from a byte, filled from bit 0 upward.
template <std::same_as<bool>... Flags>
requires(sizeof...(Flags) >= 1 && sizeof...(Flags) <= 8) void unpackBools(uint8_t byte, Flags&... flags)
{
    int bit = 0;
    ((flags = ((byte >> bit++) & 1) != 0), ...);
}
