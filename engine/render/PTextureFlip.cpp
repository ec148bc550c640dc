/*
 * Mirrors texture images in place, top to bottom for textures and cube maps and left to right for
 * cube maps. Uncompressed levels are flipped by swapping rows or texels. Compressed levels are
 * flipped by moving whole 4x4 blocks and mirroring the indices inside them; when the height does
 * not fit the block grid, the vertical flip decodes the texels and encodes them again. The public
 * methods first check that every level has image data and only then start changing bytes, working
 * level by level.
 */
#include "render/PCubeMapTexture.h"

#include "base/PPrint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Ruviv {

namespace {

// Block transforms on the S3TC layouts. A colour half (a DXT1 block, bytes 8-15 of a DXT3 or DXT5
// block) holds two colours, then one index byte per row, 2 bits per texel with column 0 lowest.
// A DXT3 alpha half holds four little-endian 16-bit rows of 4-bit texels; a DXT5 alpha half two
// reference bytes, then 48 bits of 3-bit indices, texel (r, c) at bit 3 (4r + c).
enum class Transform { FourRow, TwoRow, FourColumn, TwoColumn };

// Only the index bytes change. The two colours in bytes 0-3 stay as they are, and so does their
// order, which in DXT1 decides how the indices are read.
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
            // Reverses the four 2-bit fields: 0xE4 holds indices 0, 1, 2, 3 for columns 0 to 3 and
            // becomes 0x1B, which holds 3, 2, 1, 0.
            rows[r] = static_cast<uint8_t>(((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) | ((b & 0xC0) >> 6));
        }
        break;
    case Transform::TwoColumn:
        for (int r = 0; r < 4; ++r) {
            // For an image two texels wide: columns 0 and 1 trade places, and columns 2 and 3,
            // which lie outside it, become 0. 0x04 turns into 0x01.
            rows[r] = static_cast<uint8_t>(((rows[r] & 3) << 2) | ((rows[r] & 12) >> 2));
        }
        break;
    }
}

// Each texel carries its own alpha value, so moving the 4-bit fields is an exact flip.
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
            // Reverses the four nibbles of the row, so 0x4321 becomes 0x1234.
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

// A row of indices takes 12 bits and so does not start on a byte boundary in rows 1 and 3. The six
// bytes are therefore gathered into one integer, split into rows, changed and packed again. The
// reference values in bytes 0 and 1 are not touched.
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
            // Reverses the four 3-bit fields: octal 3210, which is indices 0 to 3 from column 0
            // up, becomes octal 0123.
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

// Mirrors the inside of one block without moving it. A format that is neither DXT1 nor DXT3 is
// handled as DXT5, so callers must pass one of these three.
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

// Rounds up, since a partly used block is stored whole: 4 texels take 1 block and 5 take 2. It
// serves for heights as well as widths.
uint32_t blocksAcross(uint32_t texels)
{
    return (texels + 3) / 4;
}

// Rows that do not fill their last block row cannot be flipped by moving blocks: a flipped block
// takes rows of two blocks whose colours differ. Such a level is re-encoded block by block: each
// texel of a new block is the texel its flipped row held (rows past the image keep theirs), and
// the block keeps the endpoints of whichever source block spans its texels with the
// least squared error, each texel taking the nearest colour and alpha those endpoints give. DXT3
// alpha is per texel and moves exactly.
struct DecodedTexel
{
    int rgba[4];
};

// The high bits are repeated in the low ones so that the full range is reached: a 5-bit 31 becomes
// 255 and 16 becomes 132. Shifting right again, as to565 does, gives back the original value.
void expand565(uint32_t v, int* rgb)
{
    const int r = static_cast<int>((v >> 11) & 31);
    const int g = static_cast<int>((v >> 5) & 63);
    const int b = static_cast<int>(v & 31);
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
}

// The four colours (alpha 255, or 0 for DXT1's transparent fourth entry) of a colour half.
void colourPalette(const uint8_t* half, bool dxt1, int palette[4][4])
{
    const uint32_t c0 = half[0] | half[1] << 8;
    const uint32_t c1 = half[2] | half[3] << 8;
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    // Only DXT1 has the three-colour form, chosen by c0 not being greater than c1. For a channel
    // with ends 255 and 0, four colours give 170 and 85 as entries 2 and 3; in the three-colour
    // form entry 2 is the average, 127, and entry 3 is transparent black.
    const bool four = c0 > c1 || !dxt1;
    for (int i = 0; i < 3; ++i) {
        palette[2][i] = four ? (2 * palette[0][i] + palette[1][i]) / 3 : (palette[0][i] + palette[1][i]) / 2;
        palette[3][i] = four ? (palette[0][i] + 2 * palette[1][i]) / 3 : 0;
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
}

void alphaPalette(const uint8_t* half, int palette[8])
{
    const int a0 = half[0];
    const int a1 = half[1];
    palette[0] = a0;
    palette[1] = a1;
    for (int i = 1; i < 7; ++i) {
        // The order of the two references picks the form. With 255 and 0 there are six steps
        // between them, from 218 down to 36. With 0 and 255 there are four, 51 to 204, and the
        // last two entries are fixed at 0 and 255.
        palette[i + 1] = a0 > a1 ? ((7 - i) * a0 + i * a1) / 7 : (i < 5 ? ((5 - i) * a0 + i * a1) / 5 : (i == 5 ? 0 : 255));
    }
}

uint64_t dxt5Indices(const uint8_t* half)
{
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t{half[2 + i]} << (8 * i);
    }
    return bits;
}

// Texel n (row n / 4, column n % 4) of a block, with DXT3's 4-bit alpha kept in rgba[3] as 0-15.
DecodedTexel decodeTexel(const uint8_t* block, uint32_t format, int n)
{
    DecodedTexel texel{};
    const uint8_t* colour = format == kTexelFormatDxt1 ? block : block + 8;
    int palette[4][4];
    colourPalette(colour, format == kTexelFormatDxt1, palette);
    // For n = 6, which is row 1 and column 2, this takes byte 5 of the colour half and shifts it
    // by 4. DXT3 alpha for the same texel is the low nibble of byte 3.
    const int index = (colour[4 + n / 4] >> (2 * (n % 4))) & 3;
    std::copy(palette[index], palette[index] + 4, texel.rgba);
    if (format == kTexelFormatDxt3) {
        texel.rgba[3] = (block[n / 2] >> (4 * (n % 2))) & 15;
    } else if (format == kTexelFormatDxt5) {
        int alphas[8];
        alphaPalette(block, alphas);
        texel.rgba[3] = alphas[(dxt5Indices(block) >> (3 * n)) & 7];
    }
    return texel;
}

// Writes the indices of `texels` against the colour endpoints of `source` into the colour half;
// the squared error.
int64_t encodeColour(const uint8_t* source, bool dxt1, const DecodedTexel* texels, uint8_t* half)
{
    int palette[4][4];
    colourPalette(source, dxt1, palette);
    // The endpoints are copied byte for byte, keeping their order, because the indices chosen
    // below only make sense for the palette built from that order.
    std::memcpy(half, source, 4);
    int64_t total = 0;
    for (int n = 0; n < 16; ++n) {
        int best = 0;
        int64_t bestError = INT64_MAX;
        for (int i = 0; i < 4; ++i) {
            // Transparent texels and DXT1's transparent entry go only with each other.
            if (dxt1 && ((palette[i][3] == 0) != (texels[n].rgba[3] < 128))) {
                continue;
            }
            int64_t error = 0;
            for (int c = 0; c < 3; ++c) {
                const int64_t d = palette[i][c] - texels[n].rgba[c];
                error += d * d;
            }
            if (error < bestError) {
                best = i;
                bestError = error;
            }
        }
        // No entry was allowed, which happens for a transparent texel against a four-colour
        // palette. The charge of 1048576 is above the worst real error of one texel, 3 * 255 * 255
        // = 195075, so such endpoints are made unattractive; index 0 is written.
        if (bestError == INT64_MAX) {
            bestError = 1 << 20;
        }
        total += bestError;
        half[4 + n / 4] = static_cast<uint8_t>((half[4 + n / 4] & ~(3 << (2 * (n % 4)))) | best << (2 * (n % 4)));
    }
    return total;
}

// Keeps the source's two reference bytes and picks the nearest of the eight values for each texel;
// on a tie the lower index stays. Returns the squared error, so encodeBlock can compare
// candidates.
int64_t encodeDxt5Alpha(const uint8_t* source, const DecodedTexel* texels, uint8_t* half)
{
    int palette[8];
    alphaPalette(source, palette);
    half[0] = source[0];
    half[1] = source[1];
    uint64_t bits = 0;
    int64_t total = 0;
    for (int n = 0; n < 16; ++n) {
        int best = 0;
        for (int i = 1; i < 8; ++i) {
            if (std::abs(palette[i] - texels[n].rgba[3]) < std::abs(palette[best] - texels[n].rgba[3])) {
                best = i;
            }
        }
        const int64_t d = palette[best] - texels[n].rgba[3];
        total += d * d;
        bits |= uint64_t(best) << (3 * n);
    }
    for (int i = 0; i < 6; ++i) {
        half[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return total;
}

// Drops the low bits without rounding, so a colour made by expand565 returns to exactly the 565
// value it came from.
uint32_t to565(const int* rgb)
{
    return uint32_t(rgb[0] >> 3) << 11 | uint32_t(rgb[1] >> 2) << 5 | uint32_t(rgb[2] >> 3);
}

// Endpoints spanning the texels: the colour box's corners (in DXT1's three-colour order when a
// texel is transparent, else in four-colour order) into the colour half, and the alpha range into
// the first two bytes of a DXT5 alpha half (in front of the colour half).
void fitEndpoints(const DecodedTexel* texels, bool dxt1, uint8_t* colour)
{
    int low[4] = {255, 255, 255, 255};
    int high[4] = {0, 0, 0, 0};
    bool transparent = false;
    for (int n = 0; n < 16; ++n) {
        transparent = transparent || texels[n].rgba[3] < 128;
        for (int c = 0; c < 4; ++c) {
            // Transparent DXT1 texels decode to black, which would stretch the colour box for
            // nothing, so they count only for alpha.
            if (c == 3 || !dxt1 || texels[n].rgba[3] >= 128) {
                low[c] = std::min(low[c], texels[n].rgba[c]);
                high[c] = std::max(high[c], texels[n].rgba[c]);
            }
        }
    }
    // The box was never touched because all 16 texels are transparent. Both endpoints become 0,
    // and equal endpoints select the three-colour form, which has the transparent entry.
    if (low[0] > high[0]) {
        std::fill(low, low + 3, 0);
        std::fill(high, high + 3, 0);
    }
    uint32_t c0 = to565(high);
    uint32_t c1 = to565(low);
    if (dxt1 && transparent ? c0 > c1 : c0 < c1) {
        std::swap(c0, c1);
    }
    colour[0] = static_cast<uint8_t>(c0);
    colour[1] = static_cast<uint8_t>(c0 >> 8);
    colour[2] = static_cast<uint8_t>(c1);
    colour[3] = static_cast<uint8_t>(c1 >> 8);
    if (!dxt1) {
        // Written for both formats with an alpha half, so colour must point 8 bytes into a larger
        // buffer. With the higher alpha first, a block with two different alphas gets the
        // eight-value form. The DXT3 path ignores these bytes.
        colour[-8] = static_cast<uint8_t>(high[3]);
        colour[-7] = static_cast<uint8_t>(low[3]);
    }
}

// One block of the flipped level from the texels gathered for it and the source blocks they came
// from (one or two).
void encodeBlock(const DecodedTexel* texels, const uint8_t* const* sources, int sourceCount, uint32_t format,
                 uint8_t* block)
{
    const bool dxt1 = format == kTexelFormatDxt1;
    uint8_t* colour = dxt1 ? block : block + 8;
    int64_t bestError = INT64_MAX;
    uint8_t candidate[8];
    uint8_t fitted[16] = {};
    fitEndpoints(texels, dxt1, dxt1 ? fitted : fitted + 8);
    // The last round tries the fitted endpoints after those of the source blocks. The comparison
    // is strict, so on equal error an original block's endpoints are kept.
    for (int s = 0; s <= sourceCount; ++s) {
        const uint8_t* endpoints = s < sourceCount ? sources[s] : fitted;
        const int64_t error = encodeColour(dxt1 ? endpoints : endpoints + 8, dxt1, texels, candidate);
        if (error < bestError) {
            bestError = error;
            std::memcpy(colour, candidate, 8);
        }
    }
    if (format == kTexelFormatDxt3) {
        for (int n = 0; n < 16; ++n) {
            // Alpha is already in its 4-bit form and goes in without loss, each nibble replaced
            // while its neighbour is preserved.
            block[n / 2] = static_cast<uint8_t>((block[n / 2] & ~(15 << (4 * (n % 2)))) | texels[n].rgba[3] << (4 * (n % 2)));
        }
    } else if (format == kTexelFormatDxt5) {
        // Alpha is chosen separately from colour, so the finished block may take its colours from
        // one source block and its alpha references from the other.
        bestError = INT64_MAX;
        for (int s = 0; s <= sourceCount; ++s) {
            const int64_t error = encodeDxt5Alpha(s < sourceCount ? sources[s] : fitted, texels, candidate);
            if (error < bestError) {
                bestError = error;
                std::memcpy(block, candidate, 8);
            }
        }
    }
}

} // namespace

void PTexture::flipCompressedUnaligned(uint8_t* image, uint32_t w, uint32_t h) const
{
    const uint32_t across = blocksAcross(w);
    const uint32_t down = blocksAcross(h);
    const uint32_t size = blockBytes(texelFormat);
    const size_t rowBytes = size_t{across} * size;
    // A full copy is needed because blocks are overwritten in order while later ones still read
    // rows from the start of the image.
    const std::vector<uint8_t> source(image, image + rowBytes * down);
    for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            DecodedTexel texels[16];
            const uint8_t* sources[2] = {};
            int sourceCount = 0;
            for (int n = 0; n < 16; ++n) {
                // Rows past the image keep what they held.
                const uint32_t row = by * 4 + n / 4;
                // With h = 6, rows 0-3 come from rows 5, 4, 3, 2 and rows 4-5 from 1 and 0, while
                // padding rows 6 and 7 stay. Source rows for one block never touch more than two
                // source blocks, which is why sources has two slots.
                const uint32_t from = row < h ? h - 1 - row : row;
                const uint8_t* block = source.data() + (from / 4) * rowBytes + size_t{bx} * size;
                // Rows are visited in order, so texels of the same source block follow one another
                // and comparing with the last entry is enough to avoid duplicates.
                if (sourceCount == 0 || sources[sourceCount - 1] != block) {
                    sources[sourceCount++] = block;
                }
                texels[n] = decodeTexel(block, texelFormat, static_cast<int>((from % 4) * 4 + n % 4));
            }
            encodeBlock(texels, sources, sourceCount, texelFormat, image + by * rowBytes + size_t{bx} * size);
        }
    }
}

// Works on one level in an uncompressed format. Each depth slice is flipped by itself and the
// slices keep their order.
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
        // Swaps pairs from the outside in. With 5 rows, 0 goes with 4 and 1 with 3, and row 2
        // stays; a single row needs no swap.
        for (uint32_t r = 0; r < h / 2; ++r) {
            std::swap_ranges(rows + r * rowBytes, rows + (r + 1) * rowBytes, rows + (h - 1 - r) * rowBytes);
        }
    }
}

// Chooses the cheapest exact method the height allows for each slice. Heights of 1, 2 and
// multiples of 4 need only index changes and block moves, which lose nothing; other heights go
// through decoding and encoding.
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
        // Both rows sit in the same block row, so swapping the first two index rows is the whole
        // flip.
        if (h == 2) {
            for (uint32_t b = 0; b < across; ++b) {
                transformBlock(rows + b * size, texelFormat, Transform::TwoRow);
            }
            continue;
        }
        if (h % 4 != 0) {
            flipCompressedUnaligned(rows, w, h);
            continue;
        }
        // Rounds up to include a middle block row. With 3 block rows, rows 0 and 2 are mirrored
        // inside and then swapped, and row 1 is only mirrored inside.
        for (uint32_t r = 0; r < (down + 1) / 2; ++r) {
            uint8_t* top = rows + r * rowBytes;
            uint8_t* bottom = rows + (down - 1 - r) * rowBytes;
            for (uint32_t b = 0; b < across; ++b) {
                transformBlock(top + b * size, texelFormat, Transform::FourRow);
                // In the middle row top and bottom are the same blocks, and a second transform
                // would undo the first.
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
    // For a width such as 6, a mirrored block would need columns from two blocks with different
    // colours. Such a level is left as it is after the message.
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
        // All blocks are mirrored inside by now, so this only exchanges their positions. With an
        // odd number across, the middle one stays where it is.
        for (uint32_t b = 0; b < across / 2; ++b) {
            std::swap_ranges(row + b * size, row + (b + 1) * size, row + (across - 1 - b) * size);
        }
    }
}

PResult PTexture::flipVertically()
{
    // A separate pass before the flip, so that one missing level leaves all the others unchanged.
    // The bound is inclusive because level 0 is not part of numberMipMapLevels: a value of 3 means
    // four levels.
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
    // Compressed cube maps are turned down before the faces are looked at, since the loop below
    // swaps plain texel rows.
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
    // Texels are swapped as whole bytes, so the size must be one of these byte multiples.
    // Compressed formats skip the test because their path works on blocks and does not use
    // texelBytes.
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
                // Mirrors one row in place. With 24 bits and a width of 5, the row has 15 bytes,
                // texels 0 and 4 and texels 1 and 3 trade places, and texel 2 stays.
                for (uint32_t t = 0; t < w / 2; ++t) {
                    std::swap_ranges(texels + size_t{t} * texelBytes, texels + size_t{t + 1} * texelBytes,
                                     texels + size_t{w - 1 - t} * texelBytes);
                }
            }
        }
    }
    // The images are already mirrored at this point. Exchanging faces 0 and 1 completes the flip,
    // and its result is returned, so an error from here comes after texels have changed.
    return swapFaces(0, 1);
}

} // namespace Ruviv
