/*
 * Converts vertex data between float and the half, normalised byte, normalised short and packed
 * 11-11-10 formats, and publishes one modifier per conversion. Rule structs convert a single
 * component; the fromFloat and toFloat templates run a rule over a whole stream for one to four
 * components, while the packed format has its own two loops. The conversions table wraps these
 * kernels as descriptors with one input, one output, no setup function and no parameters.
 * registerConversionModifiers enters the table in the modifier lists by index, so it must run
 * before those lists are searched.
 */
#include "animation/PModifierConversion.h"

#include "animation/PModifier.h"
#include "core/PDataType.h"

#include <cmath>
#include <cstring>

namespace Ruviv {

namespace {

// Products and quotients are formed in double precision and rounded to float; fmax and fmin take
// a not-a-number to the lower bound, so the truncation below always sees a number in range.
float scaled(float v, double scale)
{
    return static_cast<float>(static_cast<double>(v) * scale);
}

float clamp(float v, float low, float high)
{
    return std::fmin(std::fmax(v, low), high);
}

struct ToHalf
{
    using Out = uint16_t;
    static Out convert(float v) { return convertFloatToHalf(v); }
};
struct ToUByte
{
    using Out = uint8_t;
    // The cast truncates instead of rounding: 0.5 becomes 127.5 and is stored as 127.
    static Out convert(float v) { return static_cast<Out>(clamp(scaled(v, 255.0), 0.0f, 255.0f)); }
};
struct ToUShort
{
    using Out = uint16_t;
    static Out convert(float v) { return static_cast<Out>(clamp(scaled(v, 65535.0), 0.0f, 65535.0f)); }
};
struct ToShort
{
    using Out = int16_t;
    // The scale is 32768 but the largest short is 32767, so the clamp is needed for 1.0 itself;
    // -1.0 maps exactly to -32768.
    static Out convert(float v) { return static_cast<Out>(clamp(scaled(v, 32768.0), -32768.0f, 32767.0f)); }
};
struct FromHalf
{
    using In = uint16_t;
    static float convert(In v) { return convertHalfToFloat(v); }
};
struct FromUByte
{
    using In = uint8_t;
    static float convert(In v) { return static_cast<float>(v / 255.0); }
};
struct FromUShort
{
    using In = uint16_t;
    static float convert(In v) { return static_cast<float>(v / 65535.0); }
};
struct FromShort
{
    using In = int16_t;
    // Divides by the scale used in ToShort, so -32768 gives exactly -1.0 while 32767 gives
    // slightly less than 1.0.
    static float convert(In v) { return static_cast<float>(v / 32768.0); }
};

// Kernel for N tightly packed components per element; the component size comes from the rule, not
// from the stream definitions.
template <typename Rule, uint32_t N>
void fromFloat(const void*, uint32_t count, const void* const* inputs, void* const* outputs,
               const PModifierStreamContext&)
{
    const auto* in = static_cast<const float*>(inputs[0]);
    auto* out = static_cast<uint8_t*>(outputs[0]);
    // Widened to size_t because count * N could overflow 32 bits.
    for (size_t i = 0; i < size_t{count} * N; ++i) {
        const typename Rule::Out value = Rule::convert(in[i]);
        // Copied bytewise, so the output stream needs no particular alignment.
        std::memcpy(out + i * sizeof(value), &value, sizeof(value));
    }
}

template <typename Rule, uint32_t N>
void toFloat(const void*, uint32_t count, const void* const* inputs, void* const* outputs,
             const PModifierStreamContext&)
{
    const auto* in = static_cast<const uint8_t*>(inputs[0]);
    auto* out = static_cast<float*>(outputs[0]);
    for (size_t i = 0; i < size_t{count} * N; ++i) {
        typename Rule::In value;
        // The copy lets 16-bit components be read from any byte address.
        std::memcpy(&value, in + i * sizeof(value), sizeof(value));
        out[i] = Rule::convert(value);
    }
}

// Reads three floats without padding and writes one word per element. The word is stored directly,
// so the output must be aligned for uint32_t.
void float3To11_11_10(const void*, uint32_t count, const void* const* inputs, void* const* outputs,
                      const PModifierStreamContext&)
{
    const auto* in = static_cast<const float*>(inputs[0]);
    auto* out = static_cast<uint32_t*>(outputs[0]);
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = packFloat3To11_11_10(in + 3 * i);
    }
}

void unpack11_11_10(const void*, uint32_t count, const void* const* inputs, void* const* outputs,
                    const PModifierStreamContext&)
{
    const auto* in = static_cast<const uint32_t*>(inputs[0]);
    auto* out = static_cast<float*>(outputs[0]);
    for (uint32_t i = 0; i < count; ++i) {
        unpack11_11_10ToFloat3(in[i], out + 3 * i);
    }
}

// One definition per data type: no render type, so a conversion fits any stream.
constexpr PModifierStreamDefinition kTypes[kDataTypeNull] = {
    {nullptr, 0, 0},  {nullptr, 1, 0},  {nullptr, 2, 0},  {nullptr, 3, 0},  {nullptr, 4, 0},
    {nullptr, 5, 0},  {nullptr, 6, 0},  {nullptr, 7, 0},  {nullptr, 8, 0},  {nullptr, 9, 0},
    {nullptr, 10, 0}, {nullptr, 11, 0}, {nullptr, 12, 0}, {nullptr, 13, 0}, {nullptr, 14, 0},
    {nullptr, 15, 0}, {nullptr, 16, 0}, {nullptr, 17, 0}, {nullptr, 18, 0}, {nullptr, 19, 0},
    {nullptr, 20, 0}, {nullptr, 21, 0}, {nullptr, 22, 0}, {nullptr, 23, 0}, {nullptr, 24, 0},
    {nullptr, 25, 0}, {nullptr, 26, 0}, {nullptr, 27, 0}, {nullptr, 28, 0}, {nullptr, 29, 0},
    {nullptr, 30, 0}, {nullptr, 31, 0}, {nullptr, 32, 0}, {nullptr, 33, 0}, {nullptr, 34, 0},
    {nullptr, 35, 0},
};

// The id indexes the table unchecked and must be below kDataTypeNull. The table is a compile-time
// constant, so the address is valid while the descriptors below are being constructed and for as
// long as they live.
const PModifierStreamDefinition* type(uint32_t id)
{
    return &kTypes[id];
}

// The order matters to the index bounds below: 0 to 15 convert from float, 16 to 31 to float, 32
// packs and 33 unpacks 11-11-10. An entry inserted without moving the bounds would put conversions
// in the wrong list. The type ids must agree with the rule and component count of the kernel
// beside them, since the kernels never look at the definitions.
PModifier conversions[kConversionModifierCount] = {
    {"Float1ToHalf1", nullptr, &fromFloat<ToHalf, 1>, 1, 1, type(kDataTypeFloat), type(kDataTypeHalf), 0,
     nullptr, 0},
    {"Float2ToHalf2", nullptr, &fromFloat<ToHalf, 2>, 1, 1, type(kDataTypeFloat2), type(kDataTypeHalf2), 0,
     nullptr, 0},
    {"Float3ToHalf3", nullptr, &fromFloat<ToHalf, 3>, 1, 1, type(kDataTypeFloat3), type(kDataTypeHalf3), 0,
     nullptr, 0},
    {"Float4ToHalf4", nullptr, &fromFloat<ToHalf, 4>, 1, 1, type(kDataTypeFloat4), type(kDataTypeHalf4), 0,
     nullptr, 0},
    {"Float1ToUByte1", nullptr, &fromFloat<ToUByte, 1>, 1, 1, type(kDataTypeFloat), type(kDataTypeUchar), 0,
     nullptr, 0},
    {"Float2ToUByte2", nullptr, &fromFloat<ToUByte, 2>, 1, 1, type(kDataTypeFloat2), type(kDataTypeUchar2), 0,
     nullptr, 0},
    {"Float3ToUByte3", nullptr, &fromFloat<ToUByte, 3>, 1, 1, type(kDataTypeFloat3), type(kDataTypeUchar3), 0,
     nullptr, 0},
    {"Float4ToUByte4", nullptr, &fromFloat<ToUByte, 4>, 1, 1, type(kDataTypeFloat4), type(kDataTypeUchar4), 0,
     nullptr, 0},
    {"Float1ToUShort1", nullptr, &fromFloat<ToUShort, 1>, 1, 1, type(kDataTypeFloat), type(kDataTypeUshort),
     0, nullptr, 0},
    {"Float2ToUShort2", nullptr, &fromFloat<ToUShort, 2>, 1, 1, type(kDataTypeFloat2), type(kDataTypeUshort2),
     0, nullptr, 0},
    {"Float3ToUShort3", nullptr, &fromFloat<ToUShort, 3>, 1, 1, type(kDataTypeFloat3), type(kDataTypeUshort3),
     0, nullptr, 0},
    {"Float4ToUShort4", nullptr, &fromFloat<ToUShort, 4>, 1, 1, type(kDataTypeFloat4), type(kDataTypeUshort4),
     0, nullptr, 0},
    {"Float1ToShort1", nullptr, &fromFloat<ToShort, 1>, 1, 1, type(kDataTypeFloat), type(kDataTypeShort), 0,
     nullptr, 0},
    {"Float2ToShort2", nullptr, &fromFloat<ToShort, 2>, 1, 1, type(kDataTypeFloat2), type(kDataTypeShort2), 0,
     nullptr, 0},
    {"Float3ToShort3", nullptr, &fromFloat<ToShort, 3>, 1, 1, type(kDataTypeFloat3), type(kDataTypeShort3), 0,
     nullptr, 0},
    {"Float4ToShort4", nullptr, &fromFloat<ToShort, 4>, 1, 1, type(kDataTypeFloat4), type(kDataTypeShort4), 0,
     nullptr, 0},
    {"UByte1ToFloat1", nullptr, &toFloat<FromUByte, 1>, 1, 1, type(kDataTypeUchar), type(kDataTypeFloat), 0,
     nullptr, 0},
    {"UByte2ToFloat2", nullptr, &toFloat<FromUByte, 2>, 1, 1, type(kDataTypeUchar2), type(kDataTypeFloat2), 0,
     nullptr, 0},
    {"UByte3ToFloat3", nullptr, &toFloat<FromUByte, 3>, 1, 1, type(kDataTypeUchar3), type(kDataTypeFloat3), 0,
     nullptr, 0},
    {"UByte4ToFloat4", nullptr, &toFloat<FromUByte, 4>, 1, 1, type(kDataTypeUchar4), type(kDataTypeFloat4), 0,
     nullptr, 0},
    {"UShort1ToFloat1", nullptr, &toFloat<FromUShort, 1>, 1, 1, type(kDataTypeUshort), type(kDataTypeFloat),
     0, nullptr, 0},
    {"UShort2ToFloat2", nullptr, &toFloat<FromUShort, 2>, 1, 1, type(kDataTypeUshort2), type(kDataTypeFloat2),
     0, nullptr, 0},
    {"UShort3ToFloat3", nullptr, &toFloat<FromUShort, 3>, 1, 1, type(kDataTypeUshort3), type(kDataTypeFloat3),
     0, nullptr, 0},
    {"UShort4ToFloat4", nullptr, &toFloat<FromUShort, 4>, 1, 1, type(kDataTypeUshort4), type(kDataTypeFloat4),
     0, nullptr, 0},
    {"Short1ToFloat1", nullptr, &toFloat<FromShort, 1>, 1, 1, type(kDataTypeShort), type(kDataTypeFloat), 0,
     nullptr, 0},
    {"Short2ToFloat2", nullptr, &toFloat<FromShort, 2>, 1, 1, type(kDataTypeShort2), type(kDataTypeFloat2), 0,
     nullptr, 0},
    {"Short3ToFloat3", nullptr, &toFloat<FromShort, 3>, 1, 1, type(kDataTypeShort3), type(kDataTypeFloat3), 0,
     nullptr, 0},
    {"Short4ToFloat4", nullptr, &toFloat<FromShort, 4>, 1, 1, type(kDataTypeShort4), type(kDataTypeFloat4), 0,
     nullptr, 0},
    {"Half1ToFloat1", nullptr, &toFloat<FromHalf, 1>, 1, 1, type(kDataTypeHalf), type(kDataTypeFloat), 0,
     nullptr, 0},
    {"Half2ToFloat2", nullptr, &toFloat<FromHalf, 2>, 1, 1, type(kDataTypeHalf2), type(kDataTypeFloat2), 0,
     nullptr, 0},
    {"Half3ToFloat3", nullptr, &toFloat<FromHalf, 3>, 1, 1, type(kDataTypeHalf3), type(kDataTypeFloat3), 0,
     nullptr, 0},
    {"Half4ToFloat4", nullptr, &toFloat<FromHalf, 4>, 1, 1, type(kDataTypeHalf4), type(kDataTypeFloat4), 0,
     nullptr, 0},
    {"Float3To11_11_10", nullptr, &float3To11_11_10, 1, 1, type(kDataTypeFloat3), type(kDataType11_11_10), 0,
     nullptr, 0},
    {"11_11_10ToFloat3", nullptr, &unpack11_11_10, 1, 1, type(kDataType11_11_10), type(kDataTypeFloat3), 0,
     nullptr, 0},
};

constexpr uint32_t kFromFloatCount = 16;
constexpr uint32_t kToFloatEnd = 32;

} // namespace

// Rebuilds the number from its IEEE 754 fields, dropping the mantissa bits that do not fit, so
// results are cut towards zero. 1.0 has e = 127 and m = 0, which gives exponent 15 and the half
// 0x3C00. Inputs below 2^-24 in magnitude match no branch and become a zero of the same sign.
uint16_t convertFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = bits >> 31;
    const uint32_t e = (bits >> 23) & 0xFFu;
    const uint32_t m = bits & 0x7FFFFFu;
    uint32_t exponent = 0;
    uint32_t mantissa = 0;
    // Infinity keeps a zero mantissa; a not-a-number gets mantissa 1, so it stays one but loses
    // its payload.
    if (e == 255) {
        exponent = 31;
        mantissa = m != 0 ? 1 : 0;
    } else if (e >= 113 && e <= 142) {
        // The exponent biases are 127 and 15, a difference of 112, so 113 to 142 map to the normal
        // half exponents 1 to 30.
        exponent = e - 112;
        mantissa = m >> 13;
    } else if (e >= 143) {
        // Magnitudes of 65536 and above become infinity; 65535 still has e = 142 and is cut to
        // 65504.
        exponent = 31;
    } else if (e >= 104 && e <= 112) {
        // Too small for a normal half: the implicit leading one is made explicit and shifted into
        // the mantissa, which counts units of 2^-24. For 2^-15, e is 112 and 0x800000 >> 14 gives
        // 512.
        mantissa = (m | 0x800000u) >> (126 - e);
    } else if (e == 103) {
        // Values from 2^-24 up to but not including 2^-23 give the smallest subnormal.
        mantissa = 1;
    }
    return static_cast<uint16_t>(sign << 15 | exponent << 10 | mantissa);
}

// Every half value fits a float exactly, so only the payload of a not-a-number is lost.
float convertHalfToFloat(uint16_t half)
{
    const uint32_t sign = half >> 15;
    const uint32_t e = (half >> 10) & 0x1Fu;
    const uint32_t m = half & 0x3FFu;
    uint32_t bits = sign << 31;
    if (e == 0) {
        if (m == 0) {
            float zero;
            std::memcpy(&zero, &bits, sizeof(zero));
            return zero;
        }
        // Subnormal halves have no implicit one; the factor is 2^-24, so m = 512 gives 2^-15.
        return (sign != 0 ? -1.0f : 1.0f) * 5.9604645e-8f * static_cast<float>(m);
    }
    if (e == 31) {
        bits |= 255u << 23 | (m != 0 ? 1u : 0u);
    } else {
        // The inverse of the normal case in convertFloatToHalf: 0x3C00 has e = 15, giving float
        // exponent 127 and the value 1.0.
        bits |= (e + 112) << 23 | m << 13;
    }
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

// Stores x in bits 0 to 10, y in bits 11 to 21 and z in bits 22 to 31 as two's complement
// fractions. (1, -1, 0.5) gives the fields 0x3FF, 0x401 and 255, the last cut down from 255.5.
uint32_t packFloat3To11_11_10(const float* v)
{
    const auto field = [](float c, float scale) {
        // Clamping keeps each product inside its signed field. fmin comes first, so a not-a-number
        // ends up as 1.0.
        return static_cast<uint32_t>(static_cast<int32_t>(std::fmax(-1.0f, std::fmin(c, 1.0f)) * scale));
    };
    // Negative fields carry sign bits above their width, which would spill into the neighbours,
    // hence the masks; z needs none because the shift pushes its extra bits out of the word.
    return (field(v[0], 1023.0f) & 0x7FFu) | (field(v[1], 1023.0f) & 0x7FFu) << 11 |
           field(v[2], 511.0f) << 22;
}

void unpack11_11_10ToFloat3(uint32_t word, float* v)
{
    // Moves bit 10 to the sign position and shifts back arithmetically, so 0x401 becomes -1023.
    const auto signExtend11 = [](uint32_t bits) { return static_cast<int32_t>(bits << 21) >> 21; };
    v[0] = static_cast<float>(signExtend11(word & 0x7FFu) / 1023.0);
    v[1] = static_cast<float>(signExtend11((word >> 11) & 0x7FFu) / 1023.0);
    // z occupies the top bits, so one signed shift both extracts it and extends its sign.
    v[2] = static_cast<float>((static_cast<int32_t>(word) >> 22) / 511.0);
}

PModifier* getConversionModifier(uint32_t index)
{
    return index < kConversionModifierCount ? &conversions[index] : nullptr;
}

// Results are ignored: a repeated call finds each conversion listed and its name registered, and
// changes nothing. Each addition goes to the head of its list, so searches meet the packed
// 11-11-10 conversions first and the rest in reverse table order.
void registerConversionModifiers()
{
    for (uint32_t i = 0; i < kFromFloatCount; ++i) {
        (void)PModifier::addFromFloatConversion(&conversions[i]);
    }
    for (uint32_t i = kFromFloatCount; i < kToFloatEnd; ++i) {
        (void)PModifier::addToFloatConversion(&conversions[i]);
    }
    (void)PModifier::addFromFloatConversion(&conversions[kToFloatEnd]);
    (void)PModifier::addToFloatConversion(&conversions[kToFloatEnd + 1]);
}

} // namespace Ruviv
