/*
 * Shared helpers for the image readers: making the target texture, taking bytes from a stream
 * within a size limit, and turning pixel rows and multi-byte numbers into the form needed. The row
 * converters work on whole words and so rely on the little-endian check below.
 */
#include "framework/detail/ImageTexture.h"

#include "core/PStream.h"
#include "render/PTexture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

static_assert(std::endian::native == std::endian::little, "texels are built as little-endian words");

namespace Ruviv {

namespace ImageDetail {

namespace {

constexpr size_t kFirstBlock = 65536;

} // namespace

PTexture* createImageTexture(PDatabase* database, uint32_t width, uint32_t height, uint32_t format)
{
    PTexture* texture = createNamedTexture<PTexture>(database);
    if (texture == nullptr) {
        return nullptr;
    }
    // The object is already in the database at this point, so every failure after its creation has
    // to delete it. Missing level-0 storage counts as a failure too, so callers can write texels
    // at once.
    if (texture->initialise2D(width, height, format, 0) != PE_RESULT_NO_ERROR ||
        texture->getImageData(0) == nullptr) {
        delete texture;
        return nullptr;
    }
    return texture;
}

PResult appendImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes)
{
    // Subtracting from the limit avoids an overflow that adding a huge size to bytes.size could
    // cause; the held size never passes the limit, so the difference cannot wrap.
    if (size > kImageSizeLimit - bytes.size) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const uint64_t total = bytes.size + size;
    while (bytes.size < total) {
        if (bytes.size == bytes.capacity) {
            // Capacity doubles from the first block but never beyond the total: 200000 bytes are
            // reached through 65536, 131072 and 200000.
            const size_t grown =
                static_cast<size_t>(std::min<uint64_t>(total, std::max(bytes.capacity * 2, kFirstBlock)));
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
            if (larger == nullptr) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
            if (bytes.size != 0) {
                std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            }
            bytes.data = std::move(larger);
            bytes.capacity = grown;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(total, bytes.capacity)) - bytes.size;
        const size_t got = stream->read(bytes.data.get() + bytes.size, want);
        // Bytes of a short read are counted before the failure is returned, so size always tells
        // how much of the buffer is filled.
        bytes.size += got;
        if (got != want) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult checkPixelBytes(const PStream* stream, uint64_t size)
{
    uint64_t remaining = 0;
    if (size > kImageSizeLimit || (stream->getRemainingSize(remaining) && remaining < size)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

// The texels are built as 32-bit words whose memory order is red, green, blue, alpha; the pixel's
// bytes are loaded as one little-endian word (blue lowest).
void convertBGRRow(const uint8_t* in, uint32_t count, uint8_t alpha, uint8_t* out)
{
    const uint32_t alphaBits = uint32_t{alpha} << 24;
    uint32_t x = 0;
    // A word load takes one byte past the pixel, so the last pixel is read byte by byte.
    for (; x + 1 < count; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, in + 3 * size_t{x}, 4);
        // Bytes 10 20 30 (hex) followed by 40 load as 0x40302010. The swap gives 0x10203040, and
        // the shift drops the neighbour's byte, leaving 0x00102030, stored as 30 20 10 with room
        // for alpha on top.
        const uint32_t texel = __builtin_bswap32(v) >> 8 | alphaBits;
        std::memcpy(out + 4 * size_t{x}, &texel, 4);
    }
    for (; x < count; ++x) {
        const uint8_t* pixel = in + 3 * size_t{x};
        const uint8_t texel[4] = {pixel[2], pixel[1], pixel[0], alpha};
        std::memcpy(out + 4 * size_t{x}, texel, 4);
    }
}

void convertBGRARow(const uint8_t* in, uint32_t count, uint8_t* out)
{
    for (uint32_t x = 0; x < count; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, in + 4 * size_t{x}, 4);
        // Green and alpha are already in place; only red and blue trade positions, so 0x80302010
        // becomes 0x80102030.
        const uint32_t texel = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        std::memcpy(out + 4 * size_t{x}, &texel, 4);
    }
}

void convertIndexedRow(const uint8_t* in, uint32_t count, const uint32_t* table, uint8_t* out)
{
    for (uint32_t x = 0; x < count; ++x) {
        // An index byte cannot exceed 255, so a full table of 256 entries needs no range check.
        // Copying bytes puts no alignment demand on out.
        std::memcpy(out + 4 * size_t{x}, &table[in[x]], 4);
    }
}

uint16_t readLittle16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t readLittle32(const uint8_t* bytes)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint32_t readBig32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint16_t readBig16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace ImageDetail

} // namespace Ruviv
