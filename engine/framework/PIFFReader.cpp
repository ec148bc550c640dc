#include "framework/PIFFReader.h"

#include "core/PBufferStream.h"
#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/PPNGReader.h"
#include "render/PTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ruviv {

namespace {

using ImageDetail::readBig16;
using ImageDetail::readBig32;

constexpr uint32_t tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kTagForm = tag("FOR4");
constexpr uint32_t kTagHeader = tag("TBHD");
constexpr uint32_t kTagBitmap = tag("TBMP");
constexpr uint32_t kTagTile = tag("RGBA");
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kRectangleSize = 8;
constexpr uint32_t kColourChannels = 1;
constexpr uint32_t kAlphaChannel = 2;
constexpr uint32_t kRunLength = 1;
// Texel byte of each channel plane: alpha, red, green, blue.
constexpr uint32_t kPlaneByte[4] = {3, 0, 1, 2};

struct IFFHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t flags = 0;
    uint32_t tileCount = 0;
    uint32_t compression = 0;
};

// Reads the tag and size of the next chunk of a form, after the padding that aligns chunks to 4
// bytes; `remaining` counts the form's bytes still unread.
bool readChunkHeader(PStream* stream, uint64_t& remaining, uint32_t& chunkTag, uint32_t& size)
{
    const uint64_t padding = remaining % 4;
    uint8_t bytes[8];
    if (remaining < padding + 8 || !stream->skip(padding) || stream->read(bytes, 8) != 8) {
        return false;
    }
    remaining -= padding + 8;
    chunkTag = readBig32(bytes);
    size = readBig32(bytes + 4);
    return size <= remaining;
}

// Skips chunks up to the first of the tag; its size is left in `size`.
bool findChunk(PStream* stream, uint64_t& remaining, uint32_t wanted, uint32_t& size)
{
    uint32_t chunkTag = 0;
    while (readChunkHeader(stream, remaining, chunkTag, size)) {
        if (chunkTag == wanted) {
            return true;
        }
        if (!stream->skip(size)) {
            return false;
        }
        remaining -= size;
    }
    return false;
}

// Decodes one tile's planes (the bytes after its rectangle) into the texels, or only checks them
// when texels is null. False for packets that run past the tile's bytes or planes the packets do
// not fill.
bool decodeTile(const uint8_t* in, size_t size, uint32_t x1, uint32_t y1, uint32_t w, uint32_t h, bool alpha,
                uint8_t* texels, uint32_t width, uint32_t height)
{
    const size_t planeSize = size_t{w} * h;
    uint32_t plane = alpha ? 0 : 1;
    size_t done = 0;
    size_t at = 0;
    while (at < size && plane < 4) {
        const uint8_t control = in[at++];
        const size_t count = (control & 0x7Fu) + 1;
        const bool repeat = (control & 0x80u) != 0;
        if (at + (repeat ? 1 : count) > size) {
            return false;
        }
        // A packet that would run past the plane's end stops there.
        const size_t used = std::min(count, planeSize - done);
        for (size_t i = 0; texels != nullptr && i < used; ++i) {
            const size_t row = height - 1 - (y1 + (done + i) / w);
            const size_t column = x1 + (done + i) % w;
            texels[(row * width + column) * 4 + kPlaneByte[plane]] = repeat ? in[at] : in[at + i];
        }
        done += used;
        at += repeat ? 1 : count;
        if (done == planeSize) {
            ++plane;
            done = 0;
        }
    }
    return plane == 4;
}

// The tiles of the TBMP form, each kept as its 4-byte size and its bytes (rectangle, then packets),
// so that no texture is made before the file has shown it holds them.
bool gatherTiles(PStream* stream, uint64_t remaining, uint32_t tileCount, ImageDetail::ImageBytes& tiles)
{
    for (uint32_t tile = 0; tile < tileCount; ++tile) {
        uint32_t chunkTag = 0;
        uint32_t size = 0;
        if (!readChunkHeader(stream, remaining, chunkTag, size) || chunkTag != kTagTile ||
            size < kRectangleSize) {
            return false;
        }
        const uint8_t sizeBytes[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                      uint8_t(size)};
        PBufferStream sizeStream(sizeBytes, sizeof(sizeBytes));
        if (ImageDetail::appendImageBytes(&sizeStream, sizeof(sizeBytes), tiles) != PE_RESULT_NO_ERROR ||
            ImageDetail::appendImageBytes(stream, size, tiles) != PE_RESULT_NO_ERROR) {
            return false;
        }
        remaining -= size;
    }
    return true;
}

bool readHeader(PStream* stream, uint64_t& remaining, IFFHeader& header)
{
    uint8_t bytes[12];
    uint32_t size = 0;
    if (stream->read(bytes, 12) != 12 || readBig32(bytes) != kTagForm || readBig32(bytes + 4) < 4) {
        return false;
    }
    remaining = readBig32(bytes + 4) - 4;
    uint8_t fields[kHeaderSize];
    if (!findChunk(stream, remaining, kTagHeader, size) || size < kHeaderSize ||
        stream->read(fields, kHeaderSize) != kHeaderSize || !stream->skip(size - kHeaderSize)) {
        return false;
    }
    remaining -= size;
    header.width = readBig32(fields);
    header.height = readBig32(fields + 4);
    header.flags = readBig32(fields + 12);
    header.tileCount = readBig16(fields + 18);
    header.compression = readBig32(fields + 20);
    return (header.flags & kColourChannels) != 0 && header.compression == kRunLength &&
           ImageDetail::isTextureSideAccepted(header.width, header.height);
}

// Walks the gathered tiles: with texels null checks each (inside the image, corners in order,
// packets within its bytes and filling its planes) and sums their texels in `area`; with texels
// decodes them and marks the texels they cover in `covered` (one bit a texel, row by row).
bool walkTiles(const ImageDetail::ImageBytes& tiles, const IFFHeader& header, uint8_t* texels, uint64_t& area,
               std::vector<uint64_t>& covered)
{
    const bool alpha = (header.flags & kAlphaChannel) != 0;
    area = 0;
    for (size_t at = 0; at < tiles.size;) {
        const uint8_t* tile = tiles.data.get() + at;
        const uint32_t size = readBig32(tile);
        const uint32_t x1 = readBig16(tile + 4);
        const uint32_t y1 = readBig16(tile + 6);
        const uint32_t x2 = readBig16(tile + 8);
        const uint32_t y2 = readBig16(tile + 10);
        if (x2 < x1 || y2 < y1 || x2 >= header.width || y2 >= header.height ||
            !decodeTile(tile + 4 + kRectangleSize, size - kRectangleSize, x1, y1, x2 - x1 + 1, y2 - y1 + 1,
                        alpha, texels, header.width, header.height)) {
            return false;
        }
        area += uint64_t{x2 - x1 + 1} * (y2 - y1 + 1);
        for (uint32_t y = y1; texels != nullptr && y <= y2; ++y) {
            for (uint32_t x = x1; x <= x2; ++x) {
                const uint64_t bit = uint64_t{y} * header.width + x;
                covered[bit / 64] |= uint64_t{1} << (bit % 64);
            }
        }
        at += 4 + size_t{size};
    }
    return true;
}

// Whether every texel of the image is covered.
bool coversImage(const std::vector<uint64_t>& covered, uint64_t texelCount)
{
    for (uint64_t word = 0; word < texelCount / 64; ++word) {
        if (covered[word] != ~uint64_t{0}) {
            return false;
        }
    }
    const uint64_t rest = texelCount % 64;
    return rest == 0 || covered[texelCount / 64] == (uint64_t{1} << rest) - 1;
}

} // namespace

PObject* readIFF(PStream* stream, PDatabase* database)
{
    IFFHeader header;
    uint64_t remaining = 0;
    uint32_t size = 0;
    uint8_t formType[4];
    if (stream == nullptr || !readHeader(stream, remaining, header) ||
        !findChunk(stream, remaining, kTagForm, size) || size < 4 || stream->read(formType, 4) != 4 ||
        readBig32(formType) != kTagBitmap) {
        return nullptr;
    }
    // The texture is made only for an image the file's tiles really hold: each checked, and their
    // texels together at least the image's.
    ImageDetail::ImageBytes tiles;
    uint64_t area = 0;
    std::vector<uint64_t> covered;
    const uint64_t texelCount = uint64_t{header.width} * header.height;
    if (!gatherTiles(stream, size - 4, header.tileCount, tiles) ||
        !walkTiles(tiles, header, nullptr, area, covered) || area < texelCount) {
        return nullptr;
    }
    PTexture* texture =
        ImageDetail::createImageTexture(database, header.width, header.height, kTexelFormatU8x4);
    if (texture == nullptr) {
        return nullptr;
    }
    uint8_t* texels = texture->getImageData(0);
    // Images that carry no alpha get the default alpha.
    const bool alpha = (header.flags & kAlphaChannel) != 0;
    std::memset(texels, alpha ? 0 : static_cast<uint8_t>(getImageDefaultAlpha()), texelCount * 4);
    covered.assign(static_cast<size_t>((texelCount + 63) / 64), 0);
    if (!walkTiles(tiles, header, texels, area, covered) || !coversImage(covered, texelCount)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

} // namespace Ruviv
