/*
 * Converts the data of render streams between float components and smaller storage kinds. Both
 * directions start from extractStreamData, which gathers the elements into a tightly packed
 * temporary copy, so the converters can walk plain arrays whatever the stream's stride.
 * compressStream then writes the converted values into a new block through replaceStreamBlock,
 * while unpackStreamToFloats leaves the stream alone and hands a float buffer to the caller. The
 * scale factors of convertFloats and convertToFloats must stay in step, or values change on a
 * round trip.
 */
#include "framework/PExtraGeometry.h"

#include "animation/PModifierConversion.h"
#include "base/PHalf.h"
#include "base/PMemory.h"
#include "core/PDataType.h"
#include "framework/detail/ExtraStreamBlocks.h"
#include "render/PRenderStream.h"

#include <cstring>

namespace Ruviv::Extra {

namespace {

// Every kind accepted here needs handling in convertFloats. kStreamKindShortun has no case of its
// own there and takes the default branch, so a kind added only here would be stored as unscaled
// 16-bit integers.
bool isCompressionTarget(uint32_t kind)
{
    return kind == kStreamKindShort || kind == kStreamKindUshort || kind == kStreamKindUchar ||
           kind == kStreamKindHalf || kind == kStreamKind11_11_10 || kind == kStreamKindShortun;
}

// Writes the n floats of `values` (components per element) into `out` in the target kind.
void convertFloats(const float* values, uint32_t n, uint32_t components, uint32_t targetKind, uint8_t* out)
{
    auto* out16 = reinterpret_cast<int16_t*>(out);
    auto* outU16 = reinterpret_cast<uint16_t*>(out);
    switch (targetKind) {
    case kStreamKindShort:
        // The clamp matters at the top end: 1.0 scales to 32768, which int16_t cannot hold, so it
        // stores 32767 and reads back slightly below 1. -1.0 stores -32768 and reads back exactly.
        for (uint32_t i = 0; i < n; ++i) {
            out16[i] = static_cast<int16_t>(clampFloat(values[i] * 32768.0f, -32768.0f, 32767.0f));
        }
        break;
    case kStreamKindUshort:
        // Negative values are outside the accepted range [0, 1]; they store 0.
        for (uint32_t i = 0; i < n; ++i) {
            outU16[i] = static_cast<uint16_t>(clampFloat(values[i] * 65535.0f, 0.0f, 65535.0f));
        }
        break;
    case kStreamKindUchar:
        // The cast drops the fraction instead of rounding: 0.5 becomes 127.5, is stored as 127 and
        // reads back as about 0.498.
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>(clampFloat(values[i] * 255.0f, 0.0f, 255.0f));
        }
        break;
    case kStreamKindHalf:
        for (uint32_t i = 0; i < n; ++i) {
            outU16[i] = floatToHalf(values[i]);
        }
        break;
    case kStreamKind11_11_10: {
        auto* words = reinterpret_cast<uint32_t*>(out);
        // One 32-bit word holds a whole element, so the loop counts elements, not floats. Stepping
        // by `components` keeps four-component input aligned: element 1 starts at float 4.
        for (uint32_t e = 0; e < n / components; ++e) {
            words[e] = packFloat3To11_11_10(values + e * components);
        }
        break;
    }
    default:
        // Reached for kStreamKindShortun: the value is kept unscaled, so 12.7 stores 12, and
        // anything beyond the int16_t range sticks at its limit.
        for (uint32_t i = 0; i < n; ++i) {
            out16[i] = static_cast<int16_t>(clampFloat(values[i], -32768.0f, 32767.0f));
        }
        break;
    }
}

// Reads n components of the source kind from `in` as floats; false for a kind without conversion.
bool convertToFloats(const uint8_t* in, uint32_t n, uint32_t kind, float* out)
{
    const auto* in16 = reinterpret_cast<const int16_t*>(in);
    const auto* inU16 = reinterpret_cast<const uint16_t*>(in);
    switch (kind) {
    case kStreamKindShort:
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(in16[i]) / 32768.0f;
        }
        return true;
    case kStreamKindUshort:
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(inU16[i]) / 65535.0f;
        }
        return true;
    case kStreamKindUchar:
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(in[i]) / 255.0f;
        }
        return true;
    case kStreamKindHalf:
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = halfToFloat(inU16[i]);
        }
        return true;
    case kStreamKind11_11_10: {
        const auto* words = reinterpret_cast<const uint32_t*>(in);
        // Here n counts unpacked floats, three to a word, so n = 30 reads 10 words.
        for (uint32_t e = 0; e < n / 3; ++e) {
            unpack11_11_10ToFloat3(words[e], out + e * 3);
        }
        return true;
    }
    case kStreamKindShortun:
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(in16[i]);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns a copy without gaps between elements, which the caller owns and releases with
// PMemory::freeAligned. A null stream, missing data or a failed allocation gives null, with the
// count left at 0.
uint8_t* extractStreamData(const PRenderStream* stream, uint32_t* elementCount)
{
    if (elementCount != nullptr) {
        *elementCount = 0;
    }
    const uint8_t* data = stream != nullptr ? stream->getData() : nullptr;
    if (data == nullptr) {
        return nullptr;
    }
    const uint32_t size = stream->getDataType()->getSize();
    const uint32_t stride = getStreamStride(stream);
    const uint32_t count = stream->getElementCount();
    auto* copy = static_cast<uint8_t*>(PMemory::allocate(static_cast<size_t>(count) * size));
    if (copy == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(copy + static_cast<size_t>(i) * size, data + static_cast<size_t>(i) * stride, size);
    }
    if (elementCount != nullptr) {
        *elementCount = count;
    }
    return copy;
}

PResult compressStream(PRenderStream* stream, uint32_t targetKind)
{
    if (stream == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PDataType* type = stream->getDataType();
    // Tested before the float check below, so asking again for the kind a stream already has
    // succeeds without work, while going from one packed kind to another is refused.
    if (getStreamKind(type) == targetKind) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t components = type->getComponentCount();
    if (type->getBaseType() != kStreamKindFloat || components > 4 || !isCompressionTarget(targetKind) ||
        (targetKind == kStreamKind11_11_10 && components < 3)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (stream->getData() == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    uint32_t count = 0;
    auto* values = reinterpret_cast<float*>(extractStreamData(stream, &count));
    if (values == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Type ids are computed, which relies on the ids for one to four components following each
    // other from the kind's own value: three components give targetKind + 2. The packed 11_11_10
    // format has a single id instead.
    const uint32_t newId =
        targetKind == kStreamKind11_11_10 ? kDataType11_11_10 : targetKind - 1 + components;
    const PResult result = detail::replaceStreamBlock(
        stream, "compressedStream", count, getRenderDataType(newId),
        [&](uint8_t* data) { convertFloats(values, count * components, components, targetKind, data); });
    PMemory::freeAligned(values);
    return result;
}

PResult compressStreamToHalf(PRenderStream* stream)
{
    return compressStream(stream, kStreamKindHalf);
}

float* unpackStreamToFloats(const PRenderStream* stream, uint32_t* componentCount)
{
    if (stream == nullptr || componentCount == nullptr) {
        return nullptr;
    }
    const PDataType* type = stream->getDataType();
    const uint32_t kind = getStreamKind(type);
    *componentCount = kind == kStreamKind11_11_10 ? 3 : type->getComponentCount();
    uint32_t count = 0;
    uint8_t* packed = extractStreamData(stream, &count);
    // Float data needs no conversion, so the copy itself becomes the result. Either way the caller
    // receives a buffer of its own to free.
    if (packed == nullptr || kind == kStreamKindFloat) {
        return reinterpret_cast<float*>(packed);
    }
    const uint32_t n = count * *componentCount;
    auto* floats = static_cast<float*>(PMemory::allocate(static_cast<size_t>(n) * sizeof(float)));
    // A kind that convertToFloats does not know ends as a null result, with both buffers released.
    if (floats != nullptr && !convertToFloats(packed, n, kind, floats)) {
        PMemory::freeAligned(floats);
        floats = nullptr;
    }
    PMemory::freeAligned(packed);
    return floats;
}

} // namespace Ruviv::Extra
