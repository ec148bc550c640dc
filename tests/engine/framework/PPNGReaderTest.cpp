/*
 * Checks a PNG reader against libpng and against damaged files. Files are written in memory by
 * libpng from seeded random samples, then decoded twice, by the reader and by libpng, and the two
 * results are compared texel by texel. For the damaged files a valid one is split into chunks,
 * changed and joined again, and the reader's two result codes, from reading the chunks and from
 * decoding, are compared with a table. The alpha given to images without their own is state shared
 * by the tests: they expect 0x80, so a test that changes it has to put it back.
 */
#include "framework/PPNGReader.h"

#include "core/PBufferStream.h"
#include "InflateTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using InflateTest::Bytes;

// What writePNG is asked to write. The tests fill it by position, as in {type, depth, interlaced,
// width, height, palette, alphas}, so the order of the fields must not change. The two counts
// matter for indexed images alone.
struct ImageLayout
{
    int colourType;
    int bitDepth;
    bool interlaced;
    uint32_t width;
    uint32_t height;
    // Entries of an indexed image's palette and tRNS chunk (0: no tRNS).
    int paletteCount = 0;
    int transparencyCount = 0;
};

// libpng hands over the file in pieces of its own choosing; each is appended to the vector
// registered with png_set_write_fn, which comes back here as the io pointer.
void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed although there is nothing to flush: given a null flush function, libpng falls back on its
// own, which takes the io pointer for a FILE.
void flushNothing(png_structp) {}

// A PNG file of random samples written by libpng.
Bytes writePNG(const ImageLayout& layout, uint32_t seed)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below jumps back here. The empty result stands for failure,
    // which the test over the colour types asserts on before it decodes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, &writeToVector, &flushNothing);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Every filter type, so each one's reversal is exercised.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    std::vector<png_color> palette;
    Bytes alphas;
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Three bytes for each entry. Palette, alphas and pixels take different seeds (seed + 1,
        // seed + 2 and seed), so they are not copies of one another.
        const Bytes colours = InflateTest::randomBytes(3 * layout.paletteCount, seed + 1);
        for (int i = 0; i < layout.paletteCount; ++i) {
            palette.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
        }
        png_set_PLTE(png, info, palette.data(), layout.paletteCount);
        // Without alphas no tRNS chunk is written, and the image then counts as having no alpha at
        // all.
        if (layout.transparencyCount > 0) {
            alphas = InflateTest::randomBytes(layout.transparencyCount, seed + 2);
            png_set_tRNS(png, info, alphas.data(), layout.transparencyCount, nullptr);
        }
    }
    // Writes the header chunks, so IHDR, PLTE and tRNS must have been set by now.
    png_write_info(png, info);
    // Rows are packed and rounded up to whole bytes: 33 pixels of 1 bit take 5 bytes. The random
    // bytes therefore also fill the unused bits at the end of a row.
    const size_t rowBytes = png_get_rowbytes(png, info);
    Bytes pixels = InflateTest::randomBytes(rowBytes * layout.height, seed);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Indices inside the palette only.
        for (uint8_t& byte : pixels) {
            // Below 8 bits the test gives the palette 1 << depth entries, so any packed index is
            // inside it. At 8 bits a palette of fewer than 256 entries needs the remainder; with
            // 256 the byte stays as it is.
            if (layout.bitDepth == 8) {
                byte = static_cast<uint8_t>(byte % layout.paletteCount);
            }
        }
    }
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < layout.height; ++y) {
        // The row pointers point into pixels, which must not be resized before the image is
        // written.
        rows.push_back(pixels.data() + y * rowBytes);
    }
    // For an interlaced image this call goes through the seven passes itself, so the rows are
    // given once, in full.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// Read position in a file held in memory. The bytes are borrowed, so the file must outlive the
// decode.
struct ReadSource
{
    const Bytes* file;
    size_t offset;
};

void readFromVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decodeWithLibpng, so the copy below
    // runs only when enough bytes are left.
    if (source->offset + length > source->file->size()) {
        png_error(png, "end of data");
    }
    std::memcpy(data, source->file->data() + source->offset, length);
    source->offset += length;
}

// What our reader must produce, computed from libpng's own decode: 8 bits per sample, palettes
// expanded (alpha from tRNS), no alpha added to images without it, top row first.
struct OracleImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    Bytes rows;
};

// Sets up libpng's transformations so that its output has the form described above, then reads the
// whole image into tightly packed rows.
OracleImage decodeWithLibpng(const Bytes& file)
{
    OracleImage image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On failure the image has width 0, so expectSameTexels stops at its first assertion instead
    // of comparing nothing and passing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    ReadSource source{&file, 0};
    png_set_read_fn(png, &source, &readFromVector);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    // Keeps the high byte of a 16-bit sample and drops the low one, without rounding: 0x12FF
    // becomes 0x12. The reader is held to the same result.
    png_set_strip_16(png);
    // Gives pixels of 1, 2 and 4 bits a byte each, but does not scale their values; for grey that
    // is done further down.
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Yields three channels, or four when the file has a tRNS chunk. Palette entries past the
        // end of that chunk get alpha 255.
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
        }
    }
    if (colourType == PNG_COLOR_TYPE_GRAY) {
        // Scales grey samples to the full range: a 4-bit 0x5 becomes 0x55, a 2-bit 2 becomes 0xAA.
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Has to come before png_read_update_info, so that png_read_image combines the passes into
    // whole rows.
    png_set_interlace_handling(png);
    // From here on the info describes the transformed output. Read earlier, the channel count and
    // row size would be those of the file, and the buffer would have the wrong size.
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.rows.resize(rowBytes * image.height);
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < image.height; ++y) {
        rows.push_back(image.rows.data() + y * rowBytes);
    }
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Outcome of both stages of the reader. The results start as errors, so a stage that was not
// reached cannot be taken for a success: when readChunks fails, decode still holds the unknown
// error.
struct Decoded
{
    Ruviv::PResult chunks = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    Ruviv::PResult decode = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    uint32_t width = 0;
    uint32_t height = 0;
    Ruviv::PPNGTexelFormat format = Ruviv::PPNGTexelFormat::U8;
    Bytes texels;
};

// Runs the reader in the order it is used in: chunks first, then size and format, then decode into
// a buffer allocated here from getImageSize.
Decoded decodeWithReader(const Bytes& file)
{
    Decoded decoded;
    Ruviv::PBufferStream stream(file.data(), file.size());
    Ruviv::PPNGReader reader;
    decoded.chunks = reader.readChunks(&stream);
    // Size and format are asked for only after the chunks were accepted; otherwise they keep their
    // zero or default values.
    if (decoded.chunks != Ruviv::PE_RESULT_NO_ERROR) {
        return decoded;
    }
    decoded.width = reader.getWidth();
    decoded.height = reader.getHeight();
    decoded.format = reader.getTexelFormat();
    decoded.texels.resize(reader.getImageSize());
    decoded.decode = reader.decode(decoded.texels.data());
    return decoded;
}

// Compares texel by texel: texture row height - 1 - y holds image row y; texels of images without
// alpha carry the default alpha.
void expectSameTexels(const Decoded& decoded, const OracleImage& oracle, uint8_t defaultAlpha)
{
    ASSERT_EQ(decoded.width, oracle.width);
    ASSERT_EQ(decoded.height, oracle.height);
    // Texels of three channels are widened to four bytes, the others keep their size. A 5x3 RGB
    // image has 45 bytes in the oracle and 60 in the texture.
    const uint32_t texelBytes = oracle.channels == 3 ? 4 : oracle.channels;
    ASSERT_EQ(decoded.texels.size(), size_t{oracle.width} * oracle.height * texelBytes);
    int mismatches = 0;
    for (uint32_t y = 0; y < oracle.height; ++y) {
        for (uint32_t x = 0; x < oracle.width; ++x) {
            const uint8_t* expected = oracle.rows.data() + (size_t{y} * oracle.width + x) * oracle.channels;
            // The two images run in opposite vertical directions: with a height of 3, image row 0
            // is compared with texture row 2.
            const uint8_t* actual =
                decoded.texels.data() + (size_t{oracle.height - 1 - y} * oracle.width + x) * texelBytes;
            bool same = std::memcmp(expected, actual, oracle.channels) == 0;
            // The fourth byte has no counterpart in the oracle, so it is checked against the
            // default alpha instead.
            if (oracle.channels == 3) {
                same = same && actual[3] == defaultAlpha;
            }
            // The count goes up for each differing texel, but only the first three are reported by
            // position, which keeps the log short when a whole image is wrong.
            if (!same && ++mismatches <= 3) {
                ADD_FAILURE() << "texel " << x << "," << y << " differs";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every colour type and bit depth, interlaced or not, at sizes that are and are not multiples of
// the interlace block, against libpng's decode of the same file.
TEST(PPNGReader, MatchesLibpngForEveryColourTypeBitDepthAndInterlace)
{
    struct TypeDepths
    {
        int colourType;
        std::vector<int> depths;
        Ruviv::PPNGTexelFormat format;
    };
    // Lists for each colour type the bit depths that PNG allows and the texel format the reader
    // must report. RGB and indexed images are expected as four channels even without alpha.
    const TypeDepths kTypes[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, Ruviv::PPNGTexelFormat::U8},
        {PNG_COLOR_TYPE_RGB, {8, 16}, Ruviv::PPNGTexelFormat::U8x4},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, Ruviv::PPNGTexelFormat::U8x4},
        {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, Ruviv::PPNGTexelFormat::U8x2},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, Ruviv::PPNGTexelFormat::U8x4},
    };
    // The small sizes leave interlace passes empty: a 1x1 image has a pixel in the first pass
    // alone, a 2x2 image in passes 1, 6 and 7. 8x8 is exactly one block, while 33x17 goes one
    // pixel past a block boundary both ways.
    const uint32_t kSizes[][2] = {{1, 1}, {2, 2}, {5, 3}, {8, 8}, {33, 17}, {64, 9}};
    uint32_t seed = 10;
    for (const TypeDepths& type : kTypes) {
        for (int depth : type.depths) {
            for (bool interlaced : {false, true}) {
                for (const auto& size : kSizes) {
                    for (int transparency : {0, 1}) {
                        // writePNG writes tRNS for indexed images only, so for the other types a
                        // second round would repeat the same layout.
                        if (transparency == 1 && type.colourType != PNG_COLOR_TYPE_PALETTE) {
                            continue;
                        }
                        ImageLayout layout{type.colourType, depth, interlaced, size[0], size[1]};
                        // Depth 2 gives 4 entries and 3 alphas, depth 8 gives 256 and 129. At
                        // depth 1 there are 2 of each, so both entries have an alpha.
                        layout.paletteCount = 1 << std::min(depth, 8);
                        // A tRNS chunk shorter than the palette: the other entries are opaque.
                        layout.transparencyCount = transparency != 0 ? layout.paletteCount / 2 + 1 : 0;
                        SCOPED_TRACE(testing::Message()
                                     << "type " << type.colourType << ", depth " << depth << ", interlaced "
                                     << interlaced << ", " << size[0] << "x" << size[1] << ", tRNS "
                                     << layout.transparencyCount);
                        const Bytes file = writePNG(layout, ++seed);
                        ASSERT_FALSE(file.empty());
                        const Decoded decoded = decodeWithReader(file);
                        ASSERT_EQ(decoded.chunks, Ruviv::PE_RESULT_NO_ERROR);
                        ASSERT_EQ(decoded.decode, Ruviv::PE_RESULT_NO_ERROR);
                        EXPECT_EQ(decoded.format, type.format);
                        expectSameTexels(decoded, decodeWithLibpng(file), 0x80);
                    }
                }
            }
        }
    }
}

// The low byte of the setting is what reaches the texels: 0xFFFFFF00 must give alpha 0, and 0xFF
// gives 255.
TEST(PPNGReader, ImagesWithoutAlphaTakeTheDefaultAlpha)
{
    const Bytes file = writePNG({PNG_COLOR_TYPE_RGB, 8, false, 4, 3}, 3);
    for (uint32_t alpha : {0x80u, 0xFFFFFF00u, 0xFFu}) {
        SCOPED_TRACE(testing::Message() << "default alpha " << alpha);
        Ruviv::setImageDefaultAlpha(alpha);
        const Decoded decoded = decodeWithReader(file);
        // Covers readChunks as well, because decode keeps its initial error when that fails.
        ASSERT_EQ(decoded.decode, Ruviv::PE_RESULT_NO_ERROR);
        expectSameTexels(decoded, decodeWithLibpng(file), static_cast<uint8_t>(alpha));
    }
    // The setting outlives this test, and the comparison with libpng above expects 0x80.
    Ruviv::setImageDefaultAlpha(0x80);
}

// A PNG file taken apart into its chunks, to be changed and put together again.
struct Chunk
{
    // Length and CRC are not kept here, because joinChunks derives them from the type and data.
    std::string type;
    Bytes data;
};

// Skips the 8-byte signature and walks the chunks. Each takes 12 bytes besides its data: length,
// type and CRC. An IHDR at offset 8 with 13 bytes of data puts the next chunk at 33. The lengths
// are taken as they are, so the file must be whole and well formed.
std::vector<Chunk> splitChunks(const Bytes& file)
{
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        // The bytes are widened to uint32_t first; shifted as an int, a first byte of 0x80 or more
        // would reach the sign bit.
        const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                uint32_t{file[at + 2]} << 8 | file[at + 3];
        Chunk chunk{
            std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8),
            Bytes(file.begin() + static_cast<long>(at) + 8,
                  file.begin() + static_cast<long>(at + 8 + length))};
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

void appendBigEndian(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

Bytes joinChunks(const std::vector<Chunk>& chunks)
{
    Bytes file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Chunk& chunk : chunks) {
        // The length follows the changed data, so a case that removes a byte yields a shorter but
        // well framed chunk, not a file whose later chunks are out of step.
        appendBigEndian(file, static_cast<uint32_t>(chunk.data.size()));
        file.insert(file.end(), chunk.type.begin(), chunk.type.end());
        file.insert(file.end(), chunk.data.begin(), chunk.data.end());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
        crc = crc32(crc, chunk.data.data(), static_cast<uInt>(chunk.data.size()));
        appendBigEndian(file, static_cast<uint32_t>(crc));
    }
    return file;
}

// Returns the first chunk of that type, or null. The cases use the result unchecked, so the base
// file must contain the chunk. The pointer goes stale once the vector grows.
Chunk* findChunk(std::vector<Chunk>& chunks, const char* type)
{
    for (Chunk& chunk : chunks) {
        if (chunk.type == type) {
            return &chunk;
        }
    }
    return nullptr;
}

// Overwrites four bytes in place, highest first. In the IHDR data the width is at 0, the height at
// 4, the bit depth at 8 and the colour type at 9.
void setBigEndian(Bytes& data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        data[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// One row of the table below. The change is a plain function pointer, so its lambda cannot capture
// anything. Where chunksResult is an error, decodeResult is not looked at.
struct MalformedCase
{
    const char* name;
    void (*change)(std::vector<Chunk>& chunks);
    Ruviv::PResult chunksResult;
    Ruviv::PResult decodeResult;
};

// Each case changes a valid indexed 8-bit 20x10 image (with tRNS); results of readChunks and, when
// that succeeded, of decode.
const MalformedCase kMalformedCases[] = {
    {"IHDR one byte short", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data.pop_back(); },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"IHDR one byte long", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data.push_back(0); },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"bit depth 3", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data[8] = 3; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"bit depth 16 for indexed", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data[8] = 16; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"bit depth 4 for truecolour",
     [](std::vector<Chunk>& c) {
         // Depth 4 is valid for the indexed base image, so the colour type has to change too: type
         // 2, truecolour, allows 8 and 16 only.
         findChunk(c, "IHDR")->data[8] = 4;
         findChunk(c, "IHDR")->data[9] = 2;
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"colour type 5", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data[9] = 5; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"colour type 7", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->data[9] = 7; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"width 0", [](std::vector<Chunk>& c) { setBigEndian(findChunk(c, "IHDR")->data, 0, 0); },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"size whose texel bytes overflow",
     [](std::vector<Chunk>& c) {
         // 0x10000 times 0x8000 is 2^31 texels, and at 4 bytes each 2^33 bytes, which comes out as
         // 0 in 32 bits.
         setBigEndian(findChunk(c, "IHDR")->data, 0, 0x10000);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 0x8000);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"width 2^31 with height 1",
     [](std::vector<Chunk>& c) {
         // Wraps to 0 bytes in the same way, but through the width alone.
         setBigEndian(findChunk(c, "IHDR")->data, 0, 0x80000000);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 1);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    // Within the format's sizes but beyond what a texture may hold: refused before anything is allocated.
    {"16384 x 16384 texels",
     [](std::vector<Chunk>& c) {
         // 2^28 texels of 4 bytes are 2^30 bytes, which fit in 32 bits, so an overflow check alone
         // would not refuse this size.
         setBigEndian(findChunk(c, "IHDR")->data, 0, 16384);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 16384);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"4097 x 4096 texels",
     [](std::vector<Chunk>& c) {
         // 16,781,312 texels, one column of 4096 more than the 4096 x 4096 accepted below.
         setBigEndian(findChunk(c, "IHDR")->data, 0, 4097);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 4096);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"16385 x 1 texels",
     [](std::vector<Chunk>& c) {
         // Few texels in total, so here it is the length of one side that has to be refused.
         setBigEndian(findChunk(c, "IHDR")->data, 0, 16385);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 1);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    // As many texels as a texture may hold: the header is taken (its data is too short for them).
    {"4096 x 4096 texels",
     [](std::vector<Chunk>& c) {
         setBigEndian(findChunk(c, "IHDR")->data, 0, 4096);
         setBigEndian(findChunk(c, "IHDR")->data, 4, 4096);
     },
     Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"PLTE over 768 bytes", [](std::vector<Chunk>& c) { findChunk(c, "PLTE")->data.resize(771); },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"tRNS over 256 bytes", [](std::vector<Chunk>& c) { findChunk(c, "tRNS")->data.resize(257); },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"indexed without PLTE", [](std::vector<Chunk>& c) { findChunk(c, "PLTE")->type = "pLTx"; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"no IDAT",
     [](std::vector<Chunk>& c) {
         // Renames each IDAT chunk, since an image may be spread over several and a single one
         // left over would still count as image data.
         for (Chunk& chunk : c) {
             if (chunk.type == "IDAT") {
                 chunk.type = "IDAx";
             }
         }
     },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"no IHDR", [](std::vector<Chunk>& c) { findChunk(c, "IHDR")->type = "IHDx"; },
     Ruviv::PE_RESULT_CORRUPT_DATA, Ruviv::PE_RESULT_NO_ERROR},
    {"image data cut short", [](std::vector<Chunk>& c) { findChunk(c, "IDAT")->data.resize(20); },
     Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"damaged image data",
     [](std::vector<Chunk>& c) {
         Bytes& data = findChunk(c, "IDAT")->data;
         // The first two bytes are the zlib header, so this is the start of the first deflate
         // block. The three low bits set mean a final block of the reserved type 3, which cannot
         // be inflated. The chunk itself stays well formed, so the error shows in decode.
         data[2] = 0x07;
     },
     Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"image data split by another chunk",
     [](std::vector<Chunk>& c) {
         for (size_t i = 0; i < c.size(); ++i) {
             if (c[i].type == "IDAT") {
                 // The tail is copied before the resize drops it. The result is IDAT with 10
                 // bytes, tEXt, then IDAT with the rest, whereas PNG wants its IDAT chunks to
                 // follow one another directly.
                 Chunk second{"IDAT", Bytes(c[i].data.begin() + 10, c[i].data.end())};
                 c[i].data.resize(10);
                 c.insert(c.begin() + static_cast<long>(i) + 1, Chunk{"tEXt", {'a', 0, 'b'}});
                 c.insert(c.begin() + static_cast<long>(i) + 2, second);
                 // Leaves at once: going on, the loop would meet the new IDAT and split it again.
                 return;
             }
         }
     },
     Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"every CRC wrong", [](std::vector<Chunk>&) {}, Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_NO_ERROR},
};

TEST(PPNGReader, RejectsMalformedFiles)
{
    // An indexed 8-bit image of 20x10 with 256 colours and 100 alphas, so that the chunks named by
    // the cases are there. Each case works on a fresh split of it.
    const Bytes valid = writePNG({PNG_COLOR_TYPE_PALETTE, 8, false, 20, 10, 256, 100}, 4);
    for (const MalformedCase& c : kMalformedCases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks = splitChunks(valid);
        c.change(chunks);
        Bytes file = joinChunks(chunks);
        // Recognised by its name, which must stay the same as in the table. The CRCs are spoiled
        // after joining, because joinChunks writes them anew.
        if (std::string(c.name) == "every CRC wrong") {
            for (size_t at = 8; at + 12 <= file.size();) {
                const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                        uint32_t{file[at + 2]} << 8 | file[at + 3];
                // Flips the first CRC byte, which follows the 8 bytes of length and type and the
                // data. The file is still expected to decode, so the reader must not insist on
                // CRCs.
                file[at + 8 + length] ^= 0xFF;
                at += 12 + length;
            }
        }
        const Decoded decoded = decodeWithReader(file);
        EXPECT_EQ(decoded.chunks, c.chunksResult);
        if (decoded.chunks == Ruviv::PE_RESULT_NO_ERROR) {
            EXPECT_EQ(decoded.decode, c.decodeResult);
        }
    }
}

// Without the complete signature a file is reported as unsupported rather than corrupt. That
// includes an empty file, a signature cut after three bytes and one whose last four bytes are
// wrong.
TEST(PPNGReader, AnotherFormatIsNotMine)
{
    const Bytes kFiles[] = {
        {}, {0x89, 'P', 'N'}, {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, {0x89, 'P', 'N', 'G', 0, 0, 0, 0}};
    for (const Bytes& file : kFiles) {
        EXPECT_EQ(decodeWithReader(file).chunks, Ruviv::PE_RESULT_UNSUPPORTED);
    }
}

// Cut anywhere before the end of its last IDAT chunk's data, a file is rejected (a chunk shorter
// than its length is a short read); the last CRC and IEND are never needed.
TEST(PPNGReader, EveryTruncatedPrefixIsRejected)
{
    const Bytes file = writePNG({PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 9, 7}, 5);
    const Decoded whole = decodeWithReader(file);
    ASSERT_EQ(whole.decode, Ruviv::PE_RESULT_NO_ERROR);
    // IEND (12 bytes) and the IDAT CRC.
    const size_t dataEnd = file.size() - 12 - 4;
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "prefix " << length);
        const Decoded decoded =
            decodeWithReader(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
        // A cut may be noticed while reading chunks or only when the data runs out in decode, so a
        // file counts as accepted when both stages succeed.
        const bool accepted =
            decoded.chunks == Ruviv::PE_RESULT_NO_ERROR && decoded.decode == Ruviv::PE_RESULT_NO_ERROR;
        // A prefix of exactly dataEnd bytes holds the image data in full and must be accepted, as
        // must the 15 longer ones, with the same texels as the whole file.
        if (length < dataEnd) {
            EXPECT_FALSE(accepted);
        } else {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(decoded.texels, whole.texels);
        }
    }
}

} // namespace
