/*
 * Decodes an uncompressed TGA stream into a new texture. The header is parsed and checked first,
 * then the id field and colour map are consumed in file order, and only then is the texture
 * created and filled row by row. Each row is converted by one of three paths (grey copy, map
 * lookup or true colour), and right-to-left images are mirrored at the end. A failure before the
 * texture exists simply returns null; one after it deletes the texture.
 */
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
// Equals 256 entries of 4 bytes, the size of the map buffer in readTGA, so a map that passes this
// limit fits the buffer.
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
    // Fields are picked out by byte offset because the file's header is packed, while the struct's
    // 32-bit members are wider and aligned.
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

// A 16-bit little-endian 5-5-5 colour as a "u8x4" texel.
void convertColour16(const uint8_t* in, uint8_t alpha, uint8_t* out)
{
    const uint32_t v = readLittle16(in);
    // Copies the top three bits into the low ones, so the full range is reached: 31 becomes 248 |
    // 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
    const auto expand = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
    // Red sits in bits 10-14, green in 5-9 and blue in 0-4; bit 15 is not used, since alpha comes
    // from the caller.
    out[0] = expand((v >> 10) & 31);
    out[1] = expand((v >> 5) & 31);
    out[2] = expand(v & 31);
    out[3] = alpha;
}

// One row of true-colour pixels of 2, 3 or 4 bytes as "u8x4" texels.
void convertTrueColourRow(const uint8_t* in, uint32_t width, uint32_t pixelBytes, uint8_t alpha, uint8_t* out)
{
    if (pixelBytes == 3) {
        ImageDetail::convertBGRRow(in, width, alpha, out);
    } else if (pixelBytes == 4) {
        ImageDetail::convertBGRARow(in, width, out);
    } else {
        for (uint32_t x = 0; x < width; ++x) {
            convertColour16(in + 2 * size_t{x}, alpha, out + 4 * size_t{x});
        }
    }
}

// The colour map's 256 entries of 2, 3 or 4 bytes as texels (entries past the file's map are
// black).
void buildMapTexels(const uint8_t* map, uint32_t entryBytes, uint8_t alpha, uint32_t* texels)
{
    // All 256 entries are built even for a shorter map, because pixel indices are not compared
    // with the map's length.
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t texel[4];
        const uint8_t* entry = map + size_t{i} * entryBytes;
        if (entryBytes == 2) {
            convertColour16(entry, alpha, texel);
        } else {
            // The file stores blue, green, red, so the first and third bytes change places.
            texel[0] = entry[2];
            texel[1] = entry[1];
            texel[2] = entry[0];
            texel[3] = entryBytes == 4 ? entry[3] : alpha;
        }
        // Copying bytes rather than shifting them into a word keeps red first in memory on either
        // byte order.
        std::memcpy(&texels[i], texel, 4);
    }
}

bool isColourSize(uint32_t bits)
{
    return bits == 16 || bits == 24 || bits == 32;
}

void mirrorRows(uint8_t* texels, uint32_t width, uint32_t height, uint32_t texelBytes)
{
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = texels + size_t{y} * width * texelBytes;
        // Width must be at least 1, or width - 1 would wrap. For width 5 the pairs 0-4 and 1-3 are
        // swapped and the middle pixel stays.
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
    // The image type is peeked before anything is read, so a stream with another type is turned
    // down without being consumed.
    if (stream == nullptr || stream->peek(bytes, 3, count) != PE_RESULT_NO_ERROR || bytes[2] < 1 ||
        bytes[2] > 3 || stream->read(bytes, kHeaderSize) != kHeaderSize) {
        return nullptr;
    }
    const TGAHeader header = parseHeader(bytes);
    const bool mapped = header.imageType == 1;
    const uint32_t pixelBytes = header.pixelBits / 8;
    // Mapped and grey images need exactly 8 bits a pixel; only true colour may use 16, 24 or 32.
    const bool depthAccepted =
        mapped || header.imageType == 3 ? header.pixelBits == 8 : isColourSize(header.pixelBits);
    // The skip comes last, so the id field is passed over only once the header is accepted,
    // leaving the stream at the colour map or the pixels.
    if (header.width == 0 || header.height == 0 || !depthAccepted || header.colourMapType > 1 ||
        (mapped && (header.colourMapType != 1 || !isColourSize(header.mapEntryBits))) ||
        !stream->skip(header.idLength)) {
        return nullptr;
    }
    // The map table holds 256 entries of up to 4 bytes, so any index byte stays inside it; entries
    // past the file's map read as zero.
    uint8_t map[256 * 4] = {};
    // Entry bits round up to whole bytes, so 15 bits take 2. The largest product, 65,535 x 32,
    // still fits 32 bits.
    const uint32_t mapBytes = header.mapLength * ((header.mapEntryBits + 7) / 8);
    if (header.colourMapType == 1) {
        // The limit applies only to a map that is stored; one in front of other pixels is skipped,
        // whatever its length.
        if (mapped && mapBytes > kMaximumMapBytes) {
            return nullptr;
        }
        if (mapped ? stream->read(map, mapBytes) != mapBytes : !stream->skip(mapBytes)) {
            return nullptr;
        }
    }
    const size_t rowBytes = size_t{header.width} * pixelBytes;
    // The byte total is computed in 64 bits because 65,535 x 65,535 pixels of 4 bytes would
    // overflow 32. Both checks run before the texture is created, so failing here leaves nothing
    // to delete.
    if (!ImageDetail::isTextureSideAccepted(header.width, header.height) ||
        ImageDetail::checkPixelBytes(stream, uint64_t{rowBytes} * header.height) != PE_RESULT_NO_ERROR) {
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
    const auto alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    uint32_t mapTexels[256];
    if (mapped) {
        buildMapTexels(map, header.mapEntryBits / 8, alpha, mapTexels);
    }
    // A TGA's default bottom-left origin matches the texture's bottom-up rows; top-to-bottom files
    // fill the rows from the top.
    const bool topToBottom = (header.descriptor & kTopToBottom) != 0;
    const size_t texelRowBytes = size_t{header.width} * texelBytes;
    const PResult result =
        ImageDetail::readRows(stream, rowBytes, header.height, [&](const uint8_t* in, uint32_t row) {
            // With height 4, file row 0 of a top-to-bottom image goes to texture row 3, and row 3
            // to row 0.
            uint8_t* out = texels + (topToBottom ? header.height - 1 - row : row) * texelRowBytes;
            if (grey) {
                std::memcpy(out, in, header.width);
            } else if (mapped) {
                ImageDetail::convertIndexedRow(in, header.width, mapTexels, out);
            } else {
                convertTrueColourRow(in, header.width, pixelBytes, alpha, out);
            }
        });
    if (result != PE_RESULT_NO_ERROR) {
        delete texture;
        return nullptr;
    }
    // Mirroring works on finished texels, so it depends on the texture's texel size and not on the
    // file's pixel size.
    if ((header.descriptor & kRightToLeft) != 0) {
        mirrorRows(texels, header.width, header.height, texelBytes);
    }
    return texture;
}

} // namespace Ruviv
