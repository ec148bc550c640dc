/*
 * Checks number conversions at two levels: the scalar helpers for half floats and packed 11-11-10
 * words, and the stream kernels found by name or index. The helpers are called directly with
 * values at the edges of their ranges. The kernels go through the modifier interface, with arrays
 * of input and output pointers, one entry per stream. Exact expected values pin down rounding and
 * clamping, and the sweep over all conversion modifiers looks for writes beyond the last element.
 */
#include "animation/PModifierConversion.h"

#include "ModifierTestSupport.h"
#include "animation/PModifier.h"
#include "core/PDataType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace Ruviv;

struct HalfCase
{
    float value;
    uint16_t half;
};
// Covers the edges of the half format. The smallest step is 2^-24, so 2^-24 gives 0x0001 and 2^-25
// truncates to zero; 3 * 2^-16 is 768 such steps, or 0x0300. From 65536 on the result is infinity,
// and the sign of negative zero is kept.
const HalfCase kToHalf[] = {
    {1.0f, 0x3C00},
    {-2.0f, 0xC000},
    {65504.0f, 0x7BFF},
    {65520.0f, 0x7BFF}, // truncated, not rounded up to infinity
    {65536.0f, 0x7C00},
    {std::ldexp(1.0f, -24), 0x0001},
    {std::ldexp(1.0f, -25), 0x0000},
    {std::ldexp(1.0f, -14), 0x0400},
    {std::ldexp(3.0f, -16), 0x0300},
    {0.0f, 0x0000},
    {-0.0f, 0x8000},
    {std::numeric_limits<float>::infinity(), 0x7C00},
    {std::numeric_limits<float>::quiet_NaN(), 0x7C01},
    {1e-40f, 0x0000},
};

TEST(PModifierConversion, FloatToHalfTruncates)
{
    for (const HalfCase& c : kToHalf) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(convertFloatToHalf(c.value), c.half);
    }
}

TEST(PModifierConversion, HalfToFloat)
{
    EXPECT_EQ(convertHalfToFloat(0x0001), 5.9604645e-8f);
    // The sign bit and a mantissa of 3 with a zero exponent mean minus three of the smallest
    // steps.
    EXPECT_EQ(convertHalfToFloat(0x8003), -3 * 5.9604645e-8f);
    EXPECT_TRUE(std::isnan(convertHalfToFloat(0x7C01)));
    EXPECT_EQ(convertHalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(convertHalfToFloat(0x3C00), 1.0f);
    // Negative zero compares equal to zero, so only the sign bit can show that it was kept.
    EXPECT_TRUE(std::signbit(convertHalfToFloat(0x8000)));
    // Every finite half survives the way there and back.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // An exponent of all ones means infinity or NaN. The table above turns a quiet NaN into
        // 0x7C01, so other NaN patterns cannot be expected to come back unchanged.
        if (((h >> 10) & 0x1F) == 0x1F) {
            continue;
        }
        ASSERT_EQ(convertFloatToHalf(convertHalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
    }
}

// The first two components take 11 bits each from the low end, the third the top 10, all signed.
// So 1 becomes 1023, -1 becomes 2048 - 1023 = 0x401, and 0.5 * 511 = 255.5 is cut to 255.
TEST(PModifierConversion, Packed11_11_10)
{
    const float v[3] = {1, -1, 0.5f};
    const uint32_t word = packFloat3To11_11_10(v);
    EXPECT_EQ(word & 0x7FFu, 1023u);
    EXPECT_EQ((word >> 11) & 0x7FFu, 0x401u);
    EXPECT_EQ(word >> 22, 255u);
    float back[3];
    unpack11_11_10ToFloat3(word, back);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], -1.0f);
    // The lost fraction shows on the way back: 255 / 511 is about 0.499, not 0.5.
    EXPECT_EQ(back[2], static_cast<float>(255.0 / 511.0));
    // Values outside [-1, 1] are clamped before packing; without that, 3 would spill into the bits
    // of its neighbours or wrap.
    const float clamped[3] = {3, -7, -1};
    unpack11_11_10ToFloat3(packFloat3To11_11_10(clamped), back);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], -1.0f);
    EXPECT_EQ(back[2], -1.0f);
}

using PModifierConversionKernels = AnimationTest::ModifierFixture;

struct ScalarCase
{
    const char* name;
    float value;
    double expected;
};
// The signed results fit a scale of 32768 with a clamp: 0.5 gives 16384, and 1 would give 32768
// but stops at 32767. The unsigned ones scale by 255 or 65535 and drop the fraction: 0.999 * 255 =
// 254.7 gives 254. NaN must end as 0.
const ScalarCase kScalarCases[] = {
    {"Float1ToShort1", 1.0f, 32767},
    {"Float1ToShort1", -1.0f, -32768},
    {"Float1ToShort1", 0.5f, 16384},
    {"Float1ToUByte1", 0.999f, 254},
    {"Float1ToUByte1", 1.2f, 255},
    {"Float1ToUByte1", -0.3f, 0},
    {"Float1ToUByte1", std::numeric_limits<float>::quiet_NaN(), 0},
    {"Float1ToUShort1", 0.5f, 32767},
    {"Float1ToUShort1", 2.0f, 65535},
};

// Widens the raw output to double, which holds every 16-bit integer exactly, so one table serves
// all output types. Types without a case of their own are read as a single byte.
double readElement(const uint8_t* bytes, uint32_t typeId)
{
    switch (typeId) {
    case kDataTypeShort: {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    case kDataTypeUshort: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    default:
        return bytes[0];
    }
}

TEST_F(PModifierConversionKernels, ScalarRulesClampAndTruncate)
{
    for (const ScalarCase& c : kScalarCases) {
        SCOPED_TRACE(testing::Message() << c.name << " of " << c.value);
        const PModifier* m = PModifier::findModifier(c.name);
        ASSERT_NE(m, nullptr);
        uint8_t out[4] = {};
        const void* inputs[] = {&c.value};
        void* outputs[] = {out};
        m->getStreamKernel()(nullptr, 1, inputs, outputs, PModifierStreamContext{});
        EXPECT_EQ(readElement(out, m->getOutput(0)->dataTypeId), c.expected);
    }
}

// Every conversion over a few element counts, on buffers of exactly count elements (the sanitizer
// sees any byte read or written past them), with a sentinel after the output to catch a long tail.
TEST_F(PModifierConversionKernels, EveryConversionHandlesExactTails)
{
    for (uint32_t index = 0; index < kConversionModifierCount; ++index) {
        const PModifier* m = getConversionModifier(index);
        ASSERT_NE(m, nullptr);
        SCOPED_TRACE(m->getName());
        // Lookup by name and by index must lead to the same object, which also rules out two
        // conversions sharing a name.
        EXPECT_EQ(PModifier::findModifier(m->getName()), m);
        const PDataType* in = getRenderDataType(m->getInput(0)->dataTypeId);
        const PDataType* out = getRenderDataType(m->getOutput(0)->dataTypeId);
        // Zero elements must write nothing; 3, 4 and 5 lie around a group of four, and 17 leaves
        // one element after four such groups.
        for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 17u}) {
            std::vector<uint8_t> input(size_t{count} * in->getSize());
            for (size_t b = 0; b < input.size(); ++b) {
                // The factor 37 is odd, so the pattern runs through all 256 byte values before it
                // repeats.
                input[b] = static_cast<uint8_t>(b * 37 + 11);
            }
            // Inputs with base type 0 and four-byte components get real floats instead of the byte
            // pattern: seven values from -1 to 1 in steps of a third.
            if (in->getBaseType() == 0 && in->getComponentSize() == 4) {
                for (size_t f = 0; f < input.size() / 4; ++f) {
                    const float v = static_cast<float>(f % 7) / 3.0f - 1.0f;
                    std::memcpy(input.data() + 4 * f, &v, 4);
                }
            }
            std::vector<uint8_t> output(size_t{count} * out->getSize() + 4, 0xAB);
            const void* inputs[] = {input.data()};
            void* outputs[] = {output.data()};
            m->getStreamKernel()(nullptr, count, inputs, outputs, PModifierStreamContext{});
            for (size_t b = output.size() - 4; b < output.size(); ++b) {
                EXPECT_EQ(output[b], 0xAB) << "count " << count;
            }
        }
    }
}

// Each value has an exact half representation, so the comparison needs no tolerance. The count 2
// means two elements of three components, matching the six floats.
TEST_F(PModifierConversionKernels, HalfStreamsRoundTrip)
{
    const PModifier* toHalf = PModifier::findModifier("Float3ToHalf3");
    const PModifier* fromHalf = PModifier::findModifier("Half3ToFloat3");
    ASSERT_NE(toHalf, nullptr);
    ASSERT_NE(fromHalf, nullptr);
    const std::vector<float> values = {0.5f, -0.25f, 1024.0f, 3.0f, -65504.0f, 0.0f};
    std::vector<uint16_t> halves(values.size());
    std::vector<float> back(values.size());
    const void* in[] = {values.data()};
    void* mid[] = {halves.data()};
    toHalf->getStreamKernel()(nullptr, 2, in, mid, PModifierStreamContext{});
    const void* midIn[] = {halves.data()};
    void* out[] = {back.data()};
    fromHalf->getStreamKernel()(nullptr, 2, midIn, out, PModifierStreamContext{});
    EXPECT_EQ(back, values);
}

} // namespace
