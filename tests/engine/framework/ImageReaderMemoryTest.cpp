#include "FrameworkTestSupport.h"
#include "ImageReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/PFileReader.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace FrameworkTest {

namespace {

using LargeImageRead = ImageReaderFixture;

enum class Format { Tga24, Dds32 };

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kHeight = 2048;
constexpr uint64_t kTextureBytes = uint64_t{kWidth} * kHeight * 4;
// What a read may hold besides its texture: the row buffer, the file and inflate streams' buffers
// and window, and the allocator's own records under the sanitizers. Holding a copy of the pixels
// (24 or 32 MiB here) passes it.
constexpr uint64_t kExtraBytes = uint64_t{8} << 20;

uint8_t fileByte(uint32_t x, uint32_t y, uint32_t channel)
{
    return static_cast<uint8_t>(x * 5 + y * 3 + channel * 85);
}

uint32_t pixelBytes(Format format)
{
    return format == Format::Tga24 ? 3 : 4;
}

void put16(Bytes& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void put32(Bytes& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// An uncompressed true-colour TGA header, rows bottom-up; or a DDS magic and header of one level
// of 32-bit pixels with alpha, red in the lowest byte.
Bytes header(Format format, uint32_t width, uint32_t height)
{
    if (format == Format::Tga24) {
        Bytes tga(18, 0);
        tga[2] = 2;
        put16(tga, 12, width);
        put16(tga, 14, height);
        tga[16] = 24;
        return tga;
    }
    Bytes dds(128, 0);
    dds[0] = 'D';
    dds[1] = 'D';
    dds[2] = 'S';
    dds[3] = ' ';
    put32(dds, 4, 124);
    put32(dds, 8, 0x100F);
    put32(dds, 12, height);
    put32(dds, 16, width);
    put32(dds, 20, width * 4);
    put32(dds, 76, 32);
    put32(dds, 80, 0x41);
    put32(dds, 88, 32);
    put32(dds, 92, 0xFF);
    put32(dds, 96, 0xFF00);
    put32(dds, 100, 0xFF0000);
    put32(dds, 104, 0xFF000000);
    put32(dds, 108, 0x1000);
    return dds;
}

// Writes a file of the header and the first `rows` rows of fileByte pixels, gzip-compressed or
// plain, a row at a time so this process never holds the image.
bool writeImage(const std::string& path, Format format, uint32_t width, uint32_t height, uint32_t rows,
                bool gzip)
{
    gzFile file = gzopen(path.c_str(), gzip ? "wb1" : "wbT");
    if (file == nullptr) {
        return false;
    }
    const Bytes head = header(format, width, height);
    bool written = gzwrite(file, head.data(), unsigned(head.size())) == int(head.size());
    const uint32_t bytes = pixelBytes(format);
    Bytes row(size_t{width} * bytes);
    for (uint32_t y = 0; y < rows && written; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t channel = 0; channel < bytes; ++channel) {
                row[size_t{x} * bytes + channel] = fileByte(x, y, channel);
            }
        }
        written = gzwrite(file, row.data(), unsigned(row.size())) == int(row.size());
    }
    return gzclose(file) == Z_OK && written;
}

// Whether the reader list makes the file a kWidth x kHeight "u8x4" texture of exactly its pixels: a
// TGA's rows as they are with their colours turned to red first and the default alpha, a DDS's
// bytes as they are with its rows turned bottom-up.
bool readsWhole(const std::string& path, Format format, Ruviv::PDatabase* database, uint8_t alpha)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
    auto* texture =
        dynamic_cast<Ruviv::PTexture*>(Ruviv::loadFileWithReaders(path.c_str(), database, &result));
    if (texture == nullptr || texture->getWidth() != kWidth || texture->getHeight() != kHeight ||
        texture->getTexelFormat() != Ruviv::kTexelFormatU8x4) {
        return false;
    }
    const uint8_t* texels = texture->getImageData(0);
    for (uint32_t row = 0; row < kHeight; ++row) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* texel = texels + (size_t{row} * kWidth + x) * 4;
            bool same = true;
            if (format == Format::Tga24) {
                same = texel[0] == fileByte(x, row, 2) && texel[1] == fileByte(x, row, 1) &&
                       texel[2] == fileByte(x, row, 0) && texel[3] == alpha;
            } else {
                for (uint32_t channel = 0; channel < 4; ++channel) {
                    same = same && texel[channel] == fileByte(x, kHeight - 1 - row, channel);
                }
            }
            if (!same) {
                return false;
            }
        }
    }
    return true;
}

const char* formatName(Format format)
{
    return format == Format::Tga24 ? "tga" : "dds";
}

struct FileCase
{
    Format format;
    bool gzip;
};

constexpr FileCase kFileCases[] = {
    {Format::Tga24, false},
    {Format::Tga24, true},
    {Format::Dds32, false},
    {Format::Dds32, true},
};

// A plain file says how many bytes it holds and a gzip one cannot, so each reaches the readers by
// another path; either way the pixels go through a bounded buffer straight into the texture.
TEST_F(LargeImageRead, PeaksAtTheTexturePlusABoundedBuffer)
{
    TestSupport::TempDir folder;
    for (const FileCase& c : kFileCases) {
        const std::string path =
            folder.file(std::string("large.") + formatName(c.format) + (c.gzip ? ".gz" : ""));
        SCOPED_TRACE(path);
        ASSERT_TRUE(writeImage(path, c.format, kWidth, kHeight, kHeight, c.gzip));
        Ruviv::PDatabase* db = database;
        // runBounded's `refused` is the attempt's answer: here, that the texture was read whole.
        const BoundedOutcome outcome = runBounded([&] { return readsWhole(path, c.format, db, kTestAlpha); });
        EXPECT_TRUE(outcome.refused) << outcome.output;
        EXPECT_LE(outcome.memoryGrowth, kTextureBytes + kExtraBytes);
        std::printf("%s: %.3f s, %.1f MiB for a texture of %.1f MiB\n", path.c_str(), outcome.seconds,
                    double(outcome.memoryGrowth) / (1 << 20), double(kTextureBytes) / (1 << 20));
    }
}

// A file declaring more texels than a texture may hold is refused from its header, before anything is
// made for it, however many pixels it really holds.
TEST_F(LargeImageRead, MoreTexelsThanATextureHoldsAreRefusedFromTheHeader)
{
    TestSupport::TempDir folder;
    for (const FileCase& c : kFileCases) {
        const std::string path =
            folder.file(std::string("huge.") + formatName(c.format) + (c.gzip ? ".gz" : ""));
        SCOPED_TRACE(path);
        ASSERT_TRUE(writeImage(path, c.format, 16384, 16384, 64, c.gzip));
        Ruviv::PDatabase* db = database;
        const BoundedOutcome outcome = runBounded([&] {
            Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
            return Ruviv::loadFileWithReaders(path.c_str(), db, &result) == nullptr &&
                   result != Ruviv::PE_RESULT_NO_ERROR;
        });
        EXPECT_TRUE(outcome.refused) << outcome.output;
        EXPECT_LT(outcome.seconds, kHostileSeconds);
        EXPECT_LT(outcome.memoryGrowth, kHostileMemoryBytes);
    }
}

// A file declaring the largest texture but holding a few rows is refused: a plain one before any
// texture is made, as it says what it holds. Read through gzip, the texture's storage is made before
// the end shows, and only the rows that came are written to it; so what it costs is those rows,
// except under the address sanitizer, which marks the whole of a freed block in its shadow memory,
// an eighth of the block's size.
TEST_F(LargeImageRead, CutShortIsRefusedWithinTheHostileBounds)
{
    constexpr uint32_t kSide = 4096;
#if defined(__SANITIZE_ADDRESS__)
    constexpr uint64_t kFreedShadowBytes = uint64_t{kSide} * kSide * 4 / 8;
#else
    constexpr uint64_t kFreedShadowBytes = 0;
#endif
    TestSupport::TempDir folder;
    for (const FileCase& c : kFileCases) {
        const std::string path =
            folder.file(std::string("cut.") + formatName(c.format) + (c.gzip ? ".gz" : ""));
        SCOPED_TRACE(path);
        ASSERT_TRUE(writeImage(path, c.format, kSide, kSide, 64, c.gzip));
        Ruviv::PDatabase* db = database;
        const BoundedOutcome outcome = runBounded([&] {
            Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
            return Ruviv::loadFileWithReaders(path.c_str(), db, &result) == nullptr &&
                   result == Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION;
        });
        EXPECT_TRUE(outcome.refused) << outcome.output;
        EXPECT_LT(outcome.seconds, kHostileSeconds);
        EXPECT_LT(outcome.memoryGrowth, kHostileMemoryBytes + kFreedShadowBytes);
        std::printf("%s: %.3f s, %.1f MiB\n", path.c_str(), outcome.seconds,
                    double(outcome.memoryGrowth) / (1 << 20));
    }
}

} // namespace

} // namespace FrameworkTest
