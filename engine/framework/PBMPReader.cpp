/*
 * Decodes an uncompressed 8-bit or 24-bit BMP into a texture in one forward pass over the stream.
 * The 54 header bytes are checked first, then the palette is read and the gap up to the pixel
 * offset skipped. The size checks run before the texture is created, so a refused header leaves
 * nothing to undo. The rows are then converted one by one into level 0, and a failure there
 * deletes the texture again.
 */
#include "framework/PBMPReader.h"

#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/PPNGReader.h"
#include "render/PTexture.h"

#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

using ImageDetail::readLittle16;
using ImageDetail::readLittle32;

// The file header (14 bytes) and the fields of the 40-byte information header every later
// version starts with.
constexpr size_t kHeaderSize = 54;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kMinimumInfoSize = 40;
constexpr uint32_t kPaletteEntries = 256;

} // namespace

PObject* readBMP(PStream* stream, PDatabase* database)
{
    uint8_t header[kHeaderSize];
    size_t count = 0;
    if (stream == nullptr || stream->peek(header, 2, count) != PE_RESULT_NO_ERROR || header[0] != 'B' ||
        header[1] != 'M' || stream->read(header, kHeaderSize) != kHeaderSize) {
        return nullptr;
    }
    const uint32_t pixelOffset = readLittle32(header + 10);
    const uint32_t infoSize = readLittle32(header + 14);
    const auto width = static_cast<int32_t>(readLittle32(header + 18));
    const auto storedHeight = static_cast<int32_t>(readLittle32(header + 22));
    const uint32_t bitCount = readLittle16(header + 28);
    const uint32_t compression = readLittle32(header + 30);
    const uint32_t coloursUsed = readLittle32(header + 46);
    // A 24-bit file gets 0 here even when its header counts colours; the skip to the pixel offset
    // then passes over that palette.
    const uint32_t paletteCount = bitCount == 8 ? (coloursUsed == 0 ? kPaletteEntries : coloursUsed) : 0;
    // Widening to 64 bits first lets the lowest 32-bit height, -2147483648, be negated without
    // overflow.
    const int64_t height = std::llabs(int64_t{storedHeight});
    // The header size is tested before 40 is taken from it, because the unsigned difference would
    // wrap for a smaller size.
    if (infoSize < kMinimumInfoSize || (bitCount != 8 && bitCount != 24) || compression != 0 || width <= 0 ||
        height == 0 || paletteCount > kPaletteEntries || !stream->skip(infoSize - kMinimumInfoSize)) {
        return nullptr;
    }
    // Indices past the file's palette read as black.
    uint8_t palette[kPaletteEntries * 4] = {};
    // With a 40-byte information header and 256 palette entries this is 14 + 40 + 1024 = 1078, and
    // a pixel offset of 1078 skips nothing.
    const uint64_t headersEnd = uint64_t{kFileHeaderSize} + infoSize + uint64_t{paletteCount} * 4;
    if (stream->read(palette, size_t{paletteCount} * 4) != size_t{paletteCount} * 4 ||
        pixelOffset < headersEnd || !stream->skip(pixelOffset - headersEnd)) {
        return nullptr;
    }
    const uint64_t rowBytes = uint64_t(width) * (bitCount / 8);
    // Rows are padded to a multiple of 4 bytes: 5 texels of 24 bits take 15 bytes and give a
    // stride of 16.
    const size_t stride = static_cast<size_t>((rowBytes + 3) & ~uint64_t{3});
    if (!ImageDetail::isTextureSideAccepted(uint64_t(width), uint64_t(height)) ||
        ImageDetail::checkPixelBytes(stream, uint64_t{stride} * uint64_t(height)) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    const auto texelWidth = static_cast<uint32_t>(width);
    const auto rows = static_cast<uint32_t>(height);
    PTexture* texture = ImageDetail::createImageTexture(database, texelWidth, rows, kTexelFormatU8x4);
    if (texture == nullptr) {
        return nullptr;
    }
    const auto alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    uint32_t paletteTexels[kPaletteEntries];
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        // A palette entry holds blue, green, red and a fourth byte, which is dropped for the
        // default alpha.
        const uint8_t texel[4] = {palette[4 * i + 2], palette[4 * i + 1], palette[4 * i], alpha};
        std::memcpy(&paletteTexels[i], texel, 4);
    }
    // A BMP's rows run bottom-up like the texture's; a negative height stores them top-down.
    uint8_t* texels = texture->getImageData(0);
    const size_t texelRowBytes = size_t{texelWidth} * 4;
    const PResult result = ImageDetail::readRows(stream, stride, rows, [&](const uint8_t* in, uint32_t row) {
        // Of 4 rows stored top-down, file row 0 goes to texture row 3.
        uint8_t* out = texels + (storedHeight < 0 ? rows - 1 - row : row) * texelRowBytes;
        if (bitCount == 8) {
            ImageDetail::convertIndexedRow(in, texelWidth, paletteTexels, out);
        } else {
            ImageDetail::convertBGRRow(in, texelWidth, alpha, out);
        }
    });
    if (result != PE_RESULT_NO_ERROR) {
        delete texture;
        return nullptr;
    }
    return texture;
}

} // namespace Ruviv
