#include "framework/detail/ImageTexture.h"

#include "core/PStream.h"
#include "render/PTexture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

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
    if (texture->initialise2D(width, height, format, 0) != PE_RESULT_NO_ERROR ||
        texture->getImageData(0) == nullptr) {
        delete texture;
        return nullptr;
    }
    return texture;
}

PResult readImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes)
{
    bytes.size = 0;
    return appendImageBytes(stream, size, bytes);
}

PResult appendImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes)
{
    if (size > kImageSizeLimit - bytes.size) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const uint64_t total = bytes.size + size;
    while (bytes.size < total) {
        if (bytes.size == bytes.capacity) {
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
        bytes.size += got;
        if (got != want) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

uint16_t readLittle16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t readLittle32(const uint8_t* bytes)
{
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
