#include "framework/PTGAReader.h"

#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/PPNGReader.h"
#include "render/PTexture.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

using ImageDetail::readLittle16;

constexpr size_t kHeaderSize = 18;
constexpr size_t kMaximumMapBytes = 1024;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;

struct TGAHeader
{
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint32_t mapLength;
    uint32_t mapEntryBits;
    uint32_t width;
    uint32_t height;
    uint32_t pixelBits;
    uint8_t descriptor;
};

TGAHeader parseHeader(const uint8_t* bytes)
{
    return {bytes[0],
            bytes[1],
            bytes[2],
            readLittle16(bytes + 5),
            bytes[7],
            readLittle16(bytes + 12),
            readLittle16(bytes + 14),
            bytes[16],
            bytes[17]};
}

// One colour of 2, 3 or 4 bytes (little-endian 5-5-5, blue-green-red, blue-green-red-alpha) as a
// "u8x4" texel.
void convertColour(const uint8_t* in, uint32_t bytes, uint8_t alpha, uint8_t* out)
{
    if (bytes == 2) {
        const uint32_t v = readLittle16(in);
        const auto expand = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
        out[0] = expand((v >> 10) & 31);
        out[1] = expand((v >> 5) & 31);
        out[2] = expand(v & 31);
        out[3] = alpha;
        return;
    }
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = bytes == 4 ? in[3] : alpha;
}

bool isColourSize(uint32_t bits)
{
    return bits == 16 || bits == 24 || bits == 32;
}

void mirrorRows(uint8_t* texels, uint32_t width, uint32_t height, uint32_t texelBytes)
{
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = texels + size_t{y} * width * texelBytes;
        for (uint32_t left = 0, right = width - 1; left < right; ++left, --right) {
            std::swap_ranges(row + size_t{left} * texelBytes, row + size_t{left + 1} * texelBytes,
                             row + size_t{right} * texelBytes);
        }
    }
}

} // namespace

PObject* readTGA(PStream* stream, PDatabase* database)
{
    uint8_t bytes[kHeaderSize];
    size_t count = 0;
    if (stream == nullptr || stream->peek(bytes, 3, count) != PE_RESULT_NO_ERROR || bytes[2] < 1 ||
        bytes[2] > 3 || stream->read(bytes, kHeaderSize) != kHeaderSize) {
        return nullptr;
    }
    const TGAHeader header = parseHeader(bytes);
    const bool mapped = header.imageType == 1;
    const uint32_t pixelBytes = header.pixelBits / 8;
    const bool depthAccepted =
        mapped || header.imageType == 3 ? header.pixelBits == 8 : isColourSize(header.pixelBits);
    if (header.width == 0 || header.height == 0 || !depthAccepted || header.colourMapType > 1 ||
        (mapped && (header.colourMapType != 1 || !isColourSize(header.mapEntryBits))) ||
        !stream->skip(header.idLength)) {
        return nullptr;
    }
    // The map table holds 256 entries of up to 4 bytes, so any index byte stays inside it; entries
    // past the file's map read as zero.
    uint8_t map[256 * 4] = {};
    const uint32_t mapBytes = header.mapLength * ((header.mapEntryBits + 7) / 8);
    if (header.colourMapType == 1) {
        if (mapped && mapBytes > kMaximumMapBytes) {
            return nullptr;
        }
        if (mapped ? stream->read(map, mapBytes) != mapBytes : !stream->skip(mapBytes)) {
            return nullptr;
        }
    }
    ImageDetail::ImageBytes pixels;
    if (ImageDetail::readImageBytes(stream, uint64_t{header.width} * header.height * pixelBytes, pixels) !=
        PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    const bool grey = header.imageType == 3;
    const uint32_t texelBytes = grey ? 1 : 4;
    PTexture* texture = ImageDetail::createImageTexture(database, header.width, header.height,
                                                        grey ? kTexelFormatU8 : kTexelFormatU8x4);
    if (texture == nullptr) {
        return nullptr;
    }
    uint8_t* texels = texture->getImageData(0);
    const size_t texelCount = size_t{header.width} * header.height;
    const auto alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    if (grey) {
        std::memcpy(texels, pixels.data.get(), texelCount);
    } else if (mapped) {
        const uint32_t entryBytes = header.mapEntryBits / 8;
        for (size_t i = 0; i < texelCount; ++i) {
            convertColour(map + size_t{pixels.data[i]} * entryBytes, entryBytes, alpha, texels + 4 * i);
        }
    } else {
        for (size_t i = 0; i < texelCount; ++i) {
            convertColour(pixels.data.get() + i * pixelBytes, pixelBytes, alpha, texels + 4 * i);
        }
    }
    if ((header.descriptor & kRightToLeft) != 0) {
        mirrorRows(texels, header.width, header.height, texelBytes);
    }
    if ((header.descriptor & kTopToBottom) != 0 && texture->flipVertically() != PE_RESULT_NO_ERROR) {
        delete texture;
        return nullptr;
    }
    return texture;
}

} // namespace Ruviv
