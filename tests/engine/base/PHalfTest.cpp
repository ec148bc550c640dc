/*
 * Checks the conversions between 32-bit floats and 16-bit halves in both directions. Float inputs
 * are given as raw bits, so denormals, the NaN and the sign of zero reach floatToHalf exactly as
 * written. Two tables pin chosen values for each direction, and the last test then walks all 65536
 * half patterns.
 */
#include "base/PHalf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Ruviv::floatToHalf;
using Ruviv::halfToFloat;

struct HalfCase
{
    const char* what;
    uint32_t floatBits;
    uint16_t half;
};

// Dropped mantissa bits are cut, not rounded: 65535.9 stays at 0x7BFF where rounding would give
// infinity. Half denormals count in units of 2^-24, so 2^-15 is 512 units, 0x0200.
constexpr HalfCase kFloatToHalfCases[] = {
    {"one", 0x3F800000u, 0x3C00},
    {"minus two", 0xC0000000u, 0xC000},
    {"positive zero", 0x00000000u, 0x0000},
    {"negative zero", 0x80000000u, 0x8000},
    {"float denormal becomes signed zero", 0x80000001u, 0x8000},
    {"largest half 65504", 0x477FE000u, 0x7BFF},
    {"65535.9 truncates to 65504", 0x477FFFE6u, 0x7BFF},
    {"65536 overflows to infinity", 0x47800000u, 0x7C00},
    {"negative infinity", 0xFF800000u, 0xFC00},
    {"NaN keeps mantissa 1", 0x7FC00000u, 0x7C01},
    {"1/3 truncates", 0x3EAAAAABu, 0x3555},
    {"smallest normal 2^-14", 0x38800000u, 0x0400},
    {"2^-15 is half denormal 512", 0x38000000u, 0x0200},
    {"2^-23 is denormal 2", 0x34000000u, 0x0002},
    {"2^-24 is denormal 1", 0x33800000u, 0x0001},
    {"1.5 x 2^-24 truncates to 1", 0x33C00000u, 0x0001},
    {"2^-25 underflows to zero", 0x33000000u, 0x0000},
    {"negative 2^-16", 0xB7800000u, 0x8100},
};

TEST(PHalf, FloatToHalfTruncates)
{
    for (const HalfCase& c : kFloatToHalfCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(floatToHalf(std::bit_cast<float>(c.floatBits)), c.half);
    }
}

struct BackCase
{
    uint16_t half;
    float value;
};

const BackCase kHalfToFloatCases[] = {
    {0x3C00, 1.0f},
    {0xC000, -2.0f},
    {0x7BFF, 65504.0f},
    {0x0001, 0x1p-24f},
    {0x03FF, 1023.0f * 0x1p-24f},
    {0x8200, -0x1p-15f},
    {0x7C00, std::numeric_limits<float>::infinity()},
    {0xFC00, -std::numeric_limits<float>::infinity()},
};

TEST(PHalf, HalfToFloatIsExact)
{
    for (const BackCase& c : kHalfToFloatCases) {
        SCOPED_TRACE(testing::Message() << "half=0x" << std::hex << c.half);
        EXPECT_EQ(halfToFloat(c.half), c.value);
    }
    // Compared as bits because a NaN never equals itself and -0.0f equals 0.0f. The payload 0x10
    // comes back as mantissa 1.
    EXPECT_EQ(std::bit_cast<uint32_t>(halfToFloat(0x7C10)), 0x7F800001u);
    EXPECT_EQ(std::bit_cast<uint32_t>(halfToFloat(0x8000)), 0x80000000u);
}

TEST(PHalf, EveryFiniteHalfSurvivesTheRoundTrip)
{
    // The counter is wider than 16 bits, since a uint16_t would wrap to 0 and never end the loop.
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        const auto half = static_cast<uint16_t>(h);
        // NaN payloads are not kept, so NaNs skip the round trip; infinities have a zero mantissa
        // and go through it.
        if ((half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0) {
            EXPECT_TRUE(std::isnan(halfToFloat(half)));
            continue;
        }
        ASSERT_EQ(floatToHalf(halfToFloat(half)), half) << "half 0x" << std::hex << h;
    }
}

} // namespace
