/*
 * Converts between float and half by moving the bit fields directly. Zeros, denormals, infinities
 * and NaNs are handled apart from normal numbers, whose stored exponents differ by 112 (bias 127
 * against 15).
 */
#include "base/PHalf.h"

#include <bit>

namespace Ruviv {

uint16_t floatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    const uint32_t mantissa = bits & 0x7FFFFFu;

    if (exponent == 255) {
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 1u : 0u));
    }
    // A float denormal is far below the smallest half, 2^-24, so only its sign survives.
    if (exponent == 0) {
        return static_cast<uint16_t>(sign);
    }
    if (exponent - 127 < -14) {
        // Denormal half: the implicit leading one joins the mantissa, shifted into the 10 bits.
        const int32_t shift = 113 - exponent;
        uint32_t halfMantissa = 0;
        // For 2^-15 the exponent field is 112: 0x800000 >> 14 gives 512, and 512 x 2^-24 is 2^-15.
        // Below 2^-24 the result stays 0.
        if (shift < 10) {
            halfMantissa = (mantissa | 0x800000u) >> (126 - exponent);
        } else if (shift == 10) {
            halfMantissa = 1;
        }
        return static_cast<uint16_t>(sign | halfMantissa);
    }
    if (exponent - 127 < 16) {
        // 1.0 has exponent field 127, giving 15 << 10 = 0x3C00.
        return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent - 112) << 10) | (mantissa >> 13));
    }
    return static_cast<uint16_t>(sign | 0x7C00u);
}

float halfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;

    if (exponent == 0) {
        // m x 2^-24 is exact in a float.
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        // Negating the magnitude also turns a zero into -0.
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa != 0 ? 1u : 0u));
    }
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

} // namespace Ruviv
