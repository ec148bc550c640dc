#pragma once

#include "base/PError.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ruviv {

class PStream;
class PTexture;

namespace ImageDetail {

// Every byte count an image reader accepts (pixels read, texels made) stays below this.
constexpr uint64_t kImageSizeLimit = 0x7FFFFFFF;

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

// Reads exactly `size` bytes in place of what the buffer held. 6 when the stream ends before or
// size is above kImageSizeLimit, 13 without memory.
[[nodiscard]] PResult readImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes);
// Reads exactly `size` more bytes behind those held; 6 when the stream ends before or the total
// would pass kImageSizeLimit, 13 without memory.
[[nodiscard]] PResult appendImageBytes(PStream* stream, uint64_t size, ImageBytes& bytes);

uint16_t readLittle16(const uint8_t* bytes);
uint32_t readLittle32(const uint8_t* bytes);
uint32_t readBig32(const uint8_t* bytes);
uint16_t readBig16(const uint8_t* bytes);

} // namespace ImageDetail

} // namespace Ruviv
