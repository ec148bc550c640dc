#pragma once

#include <cstdint>

namespace Ruviv {

class PModifier;

// The data-type conversion modifiers between float streams and half, unsigned byte, unsigned and
// signed 16-bit and packed 11-11-10 streams. Any thread for the converters.

// Truncating float to half: values past the half range become infinity only from 65536 on, and
// magnitudes below 2^-24 become zero.
uint16_t convertFloatToHalf(float value);
float convertHalfToFloat(uint16_t half);
// x and y in bits 0-10 and 11-21 (scaled by 1023), z in bits 22-31 (scaled by 511), each clamped
// to [-1, 1] and truncated.
uint32_t packFloat3To11_11_10(const float* v);
void unpack11_11_10ToFloat3(uint32_t word, float* v);

// The 34 conversion descriptors in registration order: sixteen from float, sixteen to float,
// then "Float3To11_11_10" and "11_11_10ToFloat3".
constexpr uint32_t kConversionModifierCount = 34;
PModifier* getConversionModifier(uint32_t index);
// Enters them into the conversion lists and the registry; results are ignored (a duplicate name
// leaves the first in force).
void registerConversionModifiers();

} // namespace Ruviv
