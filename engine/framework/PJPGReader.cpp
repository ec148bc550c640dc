#include "framework/PJPGReader.h"

#include "base/PMemory.h"
#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/PPNGReader.h"
#include "render/PTexture.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace Ruviv {

namespace {

constexpr uint32_t kRGBBytes = 3;

struct DecodeError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The decoder reports a broken file by leaving the decode through the jump buffer.
[[noreturn]] void leaveDecode(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<DecodeError*>(info->err)->jump, 1);
}

// Warnings about damaged but readable data are not printed.
void ignoreMessage(j_common_ptr) {}

struct DecodeTarget
{
    PDatabase* database;
    PTexture* texture = nullptr;
    uint8_t* line = nullptr;
};

// Decodes the bytes into a new texture (target.texture) and returns whether it worked; on failure
// the caller deletes what target holds. Holds no object with a destructor, since a decoder error
// jumps out of it.
bool decode(const uint8_t* bytes, size_t size, DecodeTarget& target)
{
    jpeg_decompress_struct info;
    DecodeError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &leaveDecode;
    error.manager.output_message = &ignoreMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    if (info.output_components != kRGBBytes || width == 0 || height == 0 ||
        uint64_t{width} * height * 4 > ImageDetail::kImageSizeLimit) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    target.texture = ImageDetail::createImageTexture(target.database, width, height, kTexelFormatU8x4);
    target.line = static_cast<uint8_t*>(PMemory::allocate(size_t{width} * kRGBBytes));
    if (target.texture == nullptr || target.line == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const auto alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    uint8_t* texels = target.texture->getImageData(0);
    while (info.output_scanline < height) {
        // The image's first line is the texture's last row.
        uint8_t* row = texels + size_t{height - 1 - info.output_scanline} * width * 4;
        JSAMPROW lines[1] = {target.line};
        if (jpeg_read_scanlines(&info, lines, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        for (uint32_t x = 0; x < width; ++x) {
            row[4 * x] = target.line[kRGBBytes * x];
            row[4 * x + 1] = target.line[kRGBBytes * x + 1];
            row[4 * x + 2] = target.line[kRGBBytes * x + 2];
            row[4 * x + 3] = alpha;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

PObject* readJPG(PStream* stream, PDatabase* database)
{
    if (stream == nullptr) {
        return nullptr;
    }
    size_t size = 0;
    auto* bytes = static_cast<uint8_t*>(stream->readAll(&size, false));
    if (bytes == nullptr) {
        return nullptr;
    }
    DecodeTarget target{database};
    const bool decoded = size != 0 && decode(bytes, size, target);
    PMemory::freeAligned(bytes);
    PMemory::freeAligned(target.line);
    if (!decoded) {
        delete target.texture;
        return nullptr;
    }
    return target.texture;
}

} // namespace Ruviv
