#pragma once

#include <array>
#include <concepts>
#include <cstdint>

// One-byte encodings of message values. Any thread.

// value over min..max in 254 steps: 0 is min, 254 is max. Values outside the range (and NaN, as min)
// are clamped first, so an object grown past its range still reads back as the range's end; min equal
// to max gives 0. Inline, as every state message quantises several fields.
inline uint8_t quantizeToByte(float value, float min, float max);
// The inverse: min + (max − min) × byte / 254, where 254 and 255 both give max.
inline float dequantizeFromByte(uint8_t byte, float min, float max);

// Eight flags in one byte, the first in bit 0.
inline uint8_t packBools(bool b0, bool b1 = false, bool b2 = false, bool b3 = false, bool b4 = false,
                         bool b5 = false, bool b6 = false, bool b7 = false)
{
    return uint8_t(b0 | (b1 << 1) | (b2 << 2) | (b3 << 3) | (b4 << 4) | (b5 << 5) | (b6 << 6) | (b7 << 7));
}

// One to eight flags from a byte, filled from bit 0 upward.
template <std::same_as<bool>... Flags>
requires(sizeof...(Flags) >= 1 && sizeof...(Flags) <= 8) void unpackBools(uint8_t byte, Flags&... flags)
{
    int bit = 0;
    ((flags = ((byte >> bit++) & 1) != 0), ...);
}

inline uint8_t quantizeToByte(float value, float min, float max)
{
    float t = max == min ? 0.0f : (value - min) / (max - min);
    // Clamped before scaling: an unclamped step count would wrap modulo 256 and a value just past max
    // would read back near min. The negated test also sends NaN to 0.
    if (!(t > 0.0f)) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    // x is 0..254 here, so truncation is its floor and its fractional part is x minus that.
    const float x = t * 254.0f;
    const int steps = int(x);
    return uint8_t(x - float(steps) >= 0.5f ? steps + 1 : steps);
}

// byte / 254 for each byte, at most 1: the same divisions, made once when compiling.
inline constexpr std::array<float, 256> kByteSteps = [] {
    std::array<float, 256> steps{};
    for (int byte = 0; byte < 256; ++byte) {
        const float t = float(byte) / 254.0f;
        steps[byte] = t > 1.0f ? 1.0f : t;
    }
    return steps;
}();

inline float dequantizeFromByte(uint8_t byte, float min, float max)
{
    return min + (max - min) * kByteSteps[byte];
}
