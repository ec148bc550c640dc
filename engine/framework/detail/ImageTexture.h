#pragma once

#include "base/PError.h"
#include "core/PDatabase.h"
#include "core/PStream.h"
#include "core/PUniqueName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Ruviv {

class PTexture;

namespace ImageDetail {

// Every byte count an image reader accepts (pixels read, texels made) stays below this.
constexpr uint64_t kImageSizeLimit = 0x7FFFFFFF;
// The widest and highest texture the image readers make, the most texels one may hold (a 4096 x 4096
// texture, far above what the game draws at once; a larger image is refused before anything is
// allocated for it), and the bytes of the largest texture at 4 bytes a texel.
constexpr uint32_t kMaximumTextureSide = 16384;
constexpr uint64_t kMaximumTexels = uint64_t{16} << 20;
constexpr uint64_t kMaximumTextureBytes = kMaximumTexels * 4;
// The most bytes a reader holds besides the texture while it converts pixels into it.
constexpr size_t kRowBufferBytes = 262144;

// Whether a width and height are within kMaximumTextureSide (and not 0) and hold at most
// kMaximumTexels texels.
constexpr bool isTextureSideAccepted(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= kMaximumTextureSide && height <= kMaximumTextureSide &&
           width * height <= kMaximumTexels;
}

// A new, uninitialised texture of class T in the database, named from the base "texture" made
// unique there; null when it cannot be made.
template <typename T> T* createNamedTexture(PDatabase* database)
{
    T* texture = nullptr;
    if (database == nullptr ||
        database->createObject(PUniqueName(database, "texture").c_str(), texture) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return texture;
}

// A new texture of that size and texel format without mip levels, its level-0 storage made; null
// (and nothing left in the database) when it cannot be made.
PTexture* createImageTexture(PDatabase* database, uint32_t width, uint32_t height, uint32_t format);

// Bytes read from a stream into a buffer that grows with what was actually read, so a size that
// claims more than the file holds costs no more memory than the file does.
struct ImageBytes
{
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t capacity = 0;
};

// Reads exactly `size` more bytes behind those held; 6 when the stream ends before or the total
// would pass kImageSizeLimit, 13 without memory.
[[nodiscard]] PResult appendImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes);

// Checks that a stream may hold an image's `size` pixel bytes before a texture is made for them: 6
// when size is above kImageSizeLimit or the stream knows it holds fewer (a local file, memory). A
// stream that cannot know (a compressed or network one) passes; the reader then converts its bytes
// straight into the texture as they arrive and drops the texture when the stream ends before, so
// no copy of the pixels is held and the texture's storage is only written as far as bytes came.
[[nodiscard]] PResult checkPixelBytes(const PStream* stream, uint64_t size);

// Reads `rows` rows of rowBytes each (row padding included) through one buffer of at most
// kRowBufferBytes (or one row) and hands each to convert (row bytes, row index) in file order. 6
// when the stream ends before, 13 without memory.
template <typename Convert>
[[nodiscard]] PResult readRows(PStream* stream, size_t rowBytes, uint32_t rows, Convert&& convert)
{
    const size_t perPiece = rowBytes >= kRowBufferBytes ? 1 : kRowBufferBytes / rowBytes;
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[perPiece * rowBytes]);
    if (piece == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t row = 0; row < rows;) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(perPiece, rows - row));
        if (stream->read(piece.get(), count * rowBytes) != count * rowBytes) {
            return PE_RESULT_CORRUPT_DATA;
        }
        for (uint32_t i = 0; i < count; ++i, ++row) {
            convert(piece.get() + i * rowBytes, row);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Rows of pixels as "u8x4" texels (red, green, blue, alpha in memory order): count pixels of
// blue, green, red bytes with the alpha given; of blue, green, red, alpha bytes; of index bytes into
// a table of 256 texels (each a texel's 4 bytes as stored).
void convertBGRRow(const uint8_t* in, uint32_t count, uint8_t alpha, uint8_t* out);
void convertBGRARow(const uint8_t* in, uint32_t count, uint8_t* out);
void convertIndexedRow(const uint8_t* in, uint32_t count, const uint32_t* table, uint8_t* out);

uint16_t readLittle16(const uint8_t* bytes);
uint32_t readLittle32(const uint8_t* bytes);
uint32_t readBig32(const uint8_t* bytes);
uint16_t readBig16(const uint8_t* bytes);

} // namespace ImageDetail

} // namespace Ruviv
