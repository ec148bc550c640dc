#include "render/PCubeMapTexture.h"

#include "base/PPrint.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// Block transforms on the S3TC layouts. A colour half (a DXT1 block, bytes 8-15 of a DXT3 or DXT5
// block) holds two colours, then one index byte per row, 2 bits per texel with column 0 lowest.
// A DXT3 alpha half holds four little-endian 16-bit rows of 4-bit texels; a DXT5 alpha half two
// reference bytes, then 48 bits of 3-bit indices, texel (r, c) at bit 3 (4r + c).
enum class Transform { FourRow, TwoRow, FourColumn, TwoColumn };

void colourHalf(uint8_t* half, Transform transform)
{
    uint8_t* rows = half + 4;
    switch (transform) {
    case Transform::FourRow:
        std::swap(rows[0], rows[3]);
        std::swap(rows[1], rows[2]);
        break;
    case Transform::TwoRow:
        std::swap(rows[0], rows[1]);
        break;
    case Transform::FourColumn:
        for (int r = 0; r < 4; ++r) {
            const uint8_t b = rows[r];
            rows[r] = static_cast<uint8_t>(((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) | ((b & 0xC0) >> 6));
        }
        break;
    case Transform::TwoColumn:
        for (int r = 0; r < 4; ++r) {
            rows[r] = static_cast<uint8_t>(((rows[r] & 3) << 2) | ((rows[r] & 12) >> 2));
        }
        break;
    }
}

void dxt3AlphaHalf(uint8_t* half, Transform transform)
{
    uint16_t rows[4];
    for (int r = 0; r < 4; ++r) {
        rows[r] = static_cast<uint16_t>(half[2 * r] | (half[2 * r + 1] << 8));
    }
    switch (transform) {
    case Transform::FourRow:
        std::swap(rows[0], rows[3]);
        std::swap(rows[1], rows[2]);
        break;
    case Transform::TwoRow:
        std::swap(rows[0], rows[1]);
        break;
    case Transform::FourColumn:
        for (uint16_t& row : rows) {
            row = static_cast<uint16_t>(((row & 0x000F) << 12) | ((row & 0x00F0) << 4) | ((row & 0x0F00) >> 4) |
                                        ((row & 0xF000) >> 12));
        }
        break;
    case Transform::TwoColumn:
        for (uint16_t& row : rows) {
            row = static_cast<uint16_t>(((row & 15) << 4) | ((row & 240) >> 4));
        }
        break;
    }
    for (int r = 0; r < 4; ++r) {
        half[2 * r] = static_cast<uint8_t>(rows[r]);
        half[2 * r + 1] = static_cast<uint8_t>(rows[r] >> 8);
    }
}

void dxt5AlphaHalf(uint8_t* half, Transform transform)
{
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t{half[2 + i]} << (8 * i);
    }
    uint32_t rows[4];
    for (int r = 0; r < 4; ++r) {
        rows[r] = static_cast<uint32_t>(bits >> (12 * r)) & 0xFFFu;
    }
    auto index = [](uint32_t row, int c) { return (row >> (3 * c)) & 7u; };
    switch (transform) {
    case Transform::FourRow:
        std::swap(rows[0], rows[3]);
        std::swap(rows[1], rows[2]);
        break;
    case Transform::TwoRow:
        std::swap(rows[0], rows[1]);
        break;
    case Transform::FourColumn:
        for (uint32_t& row : rows) {
            row = index(row, 3) | (index(row, 2) << 3) | (index(row, 1) << 6) | (index(row, 0) << 9);
        }
        break;
    case Transform::TwoColumn:
        for (uint32_t& row : rows) {
            row = index(row, 1) | (index(row, 0) << 3);
        }
        break;
    }
    bits = 0;
    for (int r = 0; r < 4; ++r) {
        bits |= uint64_t{rows[r]} << (12 * r);
    }
    for (int i = 0; i < 6; ++i) {
        half[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

void transformBlock(uint8_t* block, uint32_t format, Transform transform)
{
    if (format == kTexelFormatDxt1) {
        colourHalf(block, transform);
        return;
    }
    if (format == kTexelFormatDxt3) {
        dxt3AlphaHalf(block, transform);
    } else {
        dxt5AlphaHalf(block, transform);
    }
    colourHalf(block + 8, transform);
}

uint32_t blockBytes(uint32_t format)
{
    return format == kTexelFormatDxt1 ? 8u : 16u;
}

uint32_t blocksAcross(uint32_t texels)
{
    return (texels + 3) / 4;
}

} // namespace

void PTexture::flipLevelRows(uint8_t* image, uint32_t level) const
{
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    levelShape(level, w, h, d);
    const auto rowBytes = static_cast<size_t>(getLevelSize(w, 1, 1));
    const auto sliceBytes = static_cast<size_t>(getLevelSize(w, h, 1));
    for (uint32_t slice = 0; slice < d; ++slice) {
        uint8_t* rows = image + slice * sliceBytes;
        for (uint32_t r = 0; r < h / 2; ++r) {
            std::swap_ranges(rows + r * rowBytes, rows + (r + 1) * rowBytes, rows + (h - 1 - r) * rowBytes);
        }
    }
}

void PTexture::flipCompressed(uint8_t* image, uint32_t level) const
{
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    levelShape(level, w, h, d);
    const uint32_t across = blocksAcross(w);
    const uint32_t down = blocksAcross(h);
    const uint32_t size = blockBytes(texelFormat);
    const size_t rowBytes = size_t{across} * size;
    for (uint32_t slice = 0; slice < d; ++slice) {
        uint8_t* rows = image + slice * rowBytes * down;
        if (h == 1) {
            continue;
        }
        if (h == 2) {
            for (uint32_t b = 0; b < across; ++b) {
                transformBlock(rows + b * size, texelFormat, Transform::TwoRow);
            }
            continue;
        }
        if (h % 4 != 0) {
            printf("PTexture::flipCompressed: Compressed texture is a multiple of 4 plus extra lines so will not "
                   "flip correctly\n");
            continue;
        }
        for (uint32_t r = 0; r < (down + 1) / 2; ++r) {
            uint8_t* top = rows + r * rowBytes;
            uint8_t* bottom = rows + (down - 1 - r) * rowBytes;
            for (uint32_t b = 0; b < across; ++b) {
                transformBlock(top + b * size, texelFormat, Transform::FourRow);
                if (bottom != top) {
                    transformBlock(bottom + b * size, texelFormat, Transform::FourRow);
                }
            }
            if (bottom != top) {
                std::swap_ranges(top, top + rowBytes, bottom);
            }
        }
    }
}

void PTexture::flipCompressedHorizontally(uint8_t* image, uint32_t level) const
{
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    levelShape(level, w, h, d);
    const uint32_t across = blocksAcross(w);
    const uint32_t down = blocksAcross(h);
    const uint32_t size = blockBytes(texelFormat);
    if (w == 1) {
        return;
    }
    if (w != 2 && w % 4 != 0) {
        printf("PTexture::flipCompressedHorizontally: Compressed texture is a multiple of 4 plus extra columns so "
               "will not flip correctly\n");
        return;
    }
    for (uint32_t r = 0; r < down; ++r) {
        uint8_t* row = image + size_t{r} * across * size;
        if (w == 2) {
            transformBlock(row, texelFormat, Transform::TwoColumn);
            continue;
        }
        for (uint32_t b = 0; b < across; ++b) {
            transformBlock(row + b * size, texelFormat, Transform::FourColumn);
        }
        for (uint32_t b = 0; b < across / 2; ++b) {
            std::swap_ranges(row + b * size, row + (b + 1) * size, row + (across - 1 - b) * size);
        }
    }
}

PResult PTexture::flipVertically()
{
    for (uint32_t level = 0; level <= numberMipMapLevels; ++level) {
        if (getImageData(level) == nullptr) {
            return PE_RESULT_NULL_POINTER_ARGUMENT;
        }
    }
    for (uint32_t level = 0; level <= numberMipMapLevels; ++level) {
        if (isCompressedFormat(texelFormat)) {
            flipCompressed(getImageData(level), level);
        } else {
            flipLevelRows(getImageData(level), level);
        }
    }
    return PE_RESULT_NO_ERROR;
}

bool PCubeMapTexture::hasEveryFace() const
{
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        for (uint32_t level = 0; level <= getNumberMipMapLevels(); ++level) {
            if (getFaceImageData(face, level) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

PResult PCubeMapTexture::flipVertically()
{
    if (isCompressedFormat(getTexelFormat())) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (!hasEveryFace()) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        for (uint32_t level = 0; level <= getNumberMipMapLevels(); ++level) {
            flipLevelRows(getFaceImageData(face, level), level);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCubeMapTexture::flipHorizontally()
{
    const bool compressed = isCompressedFormat(getTexelFormat());
    const uint32_t bits = getBitsPerTexel();
    if (!compressed && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64 && bits != 128) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (!hasEveryFace()) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint32_t texelBytes = bits / 8;
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        for (uint32_t level = 0; level <= getNumberMipMapLevels(); ++level) {
            uint8_t* image = getFaceImageData(face, level);
            if (compressed) {
                flipCompressedHorizontally(image, level);
                continue;
            }
            uint32_t w = 0;
            uint32_t h = 0;
            uint32_t d = 0;
            levelShape(level, w, h, d);
            const size_t rowBytes = size_t{w} * texelBytes;
            for (uint64_t row = 0; row < uint64_t{h} * d; ++row) {
                uint8_t* texels = image + row * rowBytes;
                for (uint32_t t = 0; t < w / 2; ++t) {
                    std::swap_ranges(texels + size_t{t} * texelBytes, texels + size_t{t + 1} * texelBytes,
                                     texels + size_t{w - 1 - t} * texelBytes);
                }
            }
        }
    }
    return swapFaces(0, 1);
}

} // namespace Ruviv
