#include "framework/PJPGReader.h"

#include "base/PMemory.h"
#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/PPNGReader.h"
#include "render/PTexture.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace Ruviv {

namespace {

constexpr uint32_t kTexelBytes = 4;
// Every JPEG starts with the start-of-image marker and a marker's first byte.
constexpr uint8_t kSignature[3] = {0xFF, 0xD8, 0xFF};
// Rows handed to the decoder per call (it delivers fewer when its output groups are smaller).
constexpr uint32_t kRowsPerCall = 16;
// The tables and metadata segments a file may hold before its frame header.
constexpr size_t kMaximumBytesBeforeFrame = size_t{4} << 20;
// Past the frame header a file is read to at most this many bytes for each sample its frame
// declares (noise at the highest quality codes to under 1.5), plus kTrailingBytes for the tables
// and segments of later scans; what lies beyond is never read.
constexpr uint64_t kMaximumBytesPerSample = 4;
constexpr uint64_t kTrailingBytes = uint64_t{1} << 20;
// Bytes read from the stream at a time.
constexpr size_t kReadPiece = 65536;

bool isFrameMarker(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandaloneMarker(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

bool readBytes(PStream& stream, std::vector<uint8_t>& file, size_t n)
{
    const size_t at = file.size();
    file.resize(at + n);
    return stream.read(file.data() + at, n) == n;
}

// Reads the file's bytes: its segments up to and with the frame header, then at most what the
// frame's declared size can take. False (nothing worth decoding) for a file whose markers are
// broken, that ends or scans before its frame, declares a size no texture takes, or holds more
// than kMaximumBytesBeforeFrame before its frame; so a stream that only starts like a JPEG (a
// compressed stream of zeros, a server that sends without end) is given up after a few bytes.
bool readFile(PStream& stream, std::vector<uint8_t>& file)
{
    if (!readBytes(stream, file, 2) || file[0] != 0xFF || file[1] != 0xD8) {
        return false;
    }
    uint64_t limit = 0;
    while (limit == 0) {
        uint8_t marker = 0xFF;
        if (!readBytes(stream, file, 1) || file.back() != 0xFF) {
            return false;
        }
        // Fill bytes may pad a marker.
        while (marker == 0xFF) {
            if (!readBytes(stream, file, 1) || file.size() > kMaximumBytesBeforeFrame) {
                return false;
            }
            marker = file.back();
        }
        if (isStandaloneMarker(marker)) {
            continue;
        }
        if (marker == 0x00 || marker == 0xD9 || marker == 0xDA || !readBytes(stream, file, 2)) {
            return false;
        }
        const size_t length = size_t{file[file.size() - 2]} << 8 | file.back();
        if (length < 2 || file.size() + length - 2 > kMaximumBytesBeforeFrame ||
            !readBytes(stream, file, length - 2)) {
            return false;
        }
        if (isFrameMarker(marker)) {
            // Precision, height, width, component count.
            if (length < 8) {
                return false;
            }
            const uint8_t* frame = file.data() + file.size() - (length - 2);
            const uint32_t height = uint32_t{frame[1]} << 8 | frame[2];
            const uint32_t width = uint32_t{frame[3]} << 8 | frame[4];
            const uint32_t components = frame[5];
            if (components == 0 || !ImageDetail::isTextureSideAccepted(width, height)) {
                return false;
            }
            limit = std::min<uint64_t>(
                ImageDetail::kMaximumTextureBytes,
                file.size() + uint64_t{width} * height * components * kMaximumBytesPerSample + kTrailingBytes);
        }
    }
    // The scans, up to the limit: a file longer than that which still holds its image decodes.
    while (file.size() < limit) {
        const size_t at = file.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, limit - at));
        file.resize(at + want);
        const size_t got = stream.read(file.data() + at, want);
        file.resize(at + got);
        if (got == 0) {
            break;
        }
    }
    return stream.getStatus() != PE_RESULT_CORRUPT_DATA;
}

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

// Warnings about damaged but readable data are not printed; a file that ends before its image
// does is refused, as every other reader refuses short data (the decoder would pad it out).
void checkMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        leaveDecode(info);
    }
}

// Whether the file can hold the image its header declares: Huffman-coded data spends at least one
// bit on every 8 x 8 block of every component, so fewer bytes than that cannot be the image.
bool holdsEveryBlock(const jpeg_decompress_struct& info, size_t size)
{
    if (info.arith_code) {
        return true;
    }
    uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        blocks += uint64_t{info.comp_info[i].width_in_blocks} * info.comp_info[i].height_in_blocks;
    }
    return blocks / 8 <= size;
}

// The fourth byte of every texel of the row becomes alpha; the texels are handled as whole words
// (alpha is the top byte of a little-endian word), which the compiler turns into vector stores.
void setRowAlpha(uint8_t* row, uint32_t width, uint8_t alpha)
{
    const uint32_t alphaBits = uint32_t{alpha} << 24;
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t texel = 0;
        std::memcpy(&texel, row + size_t{x} * kTexelBytes, kTexelBytes);
        texel = (texel & 0x00FFFFFFu) | alphaBits;
        std::memcpy(row + size_t{x} * kTexelBytes, &texel, kTexelBytes);
    }
}

struct DecodeTarget
{
    PDatabase* database;
    PTexture* texture = nullptr;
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
    error.manager.emit_message = &checkMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The decoder's own buffers (whole-image coefficients of progressive files) stay within what
    // the largest texture takes; past it the decoder fails instead of allocating.
    info.mem->max_memory_to_use = static_cast<long>(4 * ImageDetail::kMaximumTextureBytes);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Texels straight from the decoder, alpha 255 in the fourth byte.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    if (info.output_components != kTexelBytes || !ImageDetail::isTextureSideAccepted(width, height) ||
        !holdsEveryBlock(info, size)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    target.texture = ImageDetail::createImageTexture(target.database, width, height, kTexelFormatU8x4);
    if (target.texture == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const auto alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    uint8_t* texels = target.texture->getImageData(0);
    const size_t rowBytes = size_t{width} * kTexelBytes;
    while (info.output_scanline < height) {
        // The image's first line is the texture's last row.
        JSAMPROW rows[kRowsPerCall];
        const uint32_t wanted = std::min(kRowsPerCall, height - info.output_scanline);
        for (uint32_t i = 0; i < wanted; ++i) {
            rows[i] = texels + size_t{height - 1 - info.output_scanline - i} * rowBytes;
        }
        const JDIMENSION got = jpeg_read_scanlines(&info, rows, wanted);
        if (got == 0) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        for (uint32_t i = 0; alpha != 0xFF && i < got; ++i) {
            setRowAlpha(rows[i], width, alpha);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

PObject* readJPG(PStream* stream, PDatabase* database)
{
    uint8_t signature[sizeof(kSignature)];
    size_t count = 0;
    if (stream == nullptr || stream->peek(signature, sizeof(signature), count) != PE_RESULT_NO_ERROR ||
        std::memcmp(signature, kSignature, sizeof(kSignature)) != 0) {
        return nullptr;
    }
    std::vector<uint8_t> file;
    if (!readFile(*stream, file)) {
        return nullptr;
    }
    DecodeTarget target{database};
    if (!decode(file.data(), file.size(), target)) {
        delete target.texture;
        return nullptr;
    }
    return target.texture;
}

} // namespace Ruviv
