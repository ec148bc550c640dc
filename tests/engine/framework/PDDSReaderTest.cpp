/*
 * Tests reading and writing DDS textures, with images checked against ImageMagick and small files
 * built byte by byte. Since the loader turns images bottom-up, and compressed blocks cannot be
 * compared row by row, the helpers decode block levels to RGBA texels and flip them before
 * comparing. The first tests load generated mip chains and cube maps from a temporary directory.
 * The later ones feed hand-made headers through a memory stream to cover pixel formats, level
 * counts, volumes, round trips and truncated data. Textures that load are deleted by the test,
 * which also lets the rejection checks count leftovers.
 */
#include "framework/PDDSReader.h"

#include "ImageOracle.h"
#include "ImageReaderTestSupport.h"
#include "support/MemoryStream.h"
#include "support/TempDir.h"

#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PFileReader.h"
#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

namespace FrameworkTest {

namespace {

using DDSReader = ImageReaderFixture;

struct Colour
{
    int r, g, b, a;
};

// Widens 5 and 6 bit channels to 8 bits by repeating their top bits in the gap below, so that full
// intensity reaches 255. A red of 16 becomes 128 after the shift and 128 | 4 = 132 at the end.
Colour decode565(uint32_t v)
{
    int r = (v & 0xF800) >> 8;
    int g = (v & 0x07E0) >> 3;
    int b = (v & 0x001F) << 3;
    return {r | r >> 5, g | g >> 6, b | b >> 5, 255};
}

// One 4x4 block (DXT1 colour, or DXT3 or DXT5 alpha then colour) into rgba texels, row 0 first, the
// way the oracle's decoder rounds.
void decodeBlock(const uint8_t* block, uint32_t format, uint8_t out[16][4])
{
    // The eight alpha values that a DXT5 block's 3-bit indices choose from; other formats leave
    // them unused.
    int alphas[8] = {};
    const bool dxt5 = format == Ruviv::kTexelFormatDxt5;
    const bool dxt1 = format == Ruviv::kTexelFormatDxt1;
    if (format == Ruviv::kTexelFormatDxt3) {
        for (int n = 0; n < 16; ++n) {
            // DXT3 holds 4 bits of alpha per texel, the low half of a byte first. Multiplying by
            // 17 spreads 0 to 15 evenly over 0 to 255.
            out[n][3] = static_cast<uint8_t>(((block[n / 2] >> (4 * (n % 2))) & 15) * 17);
        }
        // Steps over the 8 alpha bytes, so that the colour code below reads the same layout for
        // all three formats.
        block += 8;
    }
    if (dxt5) {
        const int a0 = block[0];
        const int a1 = block[1];
        alphas[0] = a0;
        alphas[1] = a1;
        // The order of the two end values selects the table. If the first is larger, six values
        // lie between them: 140 and 0 give 120, 100, 80 and so on.
        if (a0 > a1) {
            for (int i = 1; i < 7; ++i) {
                alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
            }
        } else {
            // Otherwise four values lie between them, and the last two entries are fixed at fully
            // transparent and fully opaque. End values 0 and 100 give 20, 40, 60 and 80.
            for (int i = 1; i < 5; ++i) {
                alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            }
            alphas[6] = 0;
            alphas[7] = 255;
        }
        // Sixteen 3-bit indices fill 48 bits, more than a 32-bit value holds. The first byte is
        // the lowest, and texel 0 uses the lowest three bits.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) {
            bits |= uint64_t{block[2 + i]} << (8 * i);
        }
        for (int n = 0; n < 16; ++n) {
            out[n][3] = static_cast<uint8_t>(alphas[(bits >> (3 * n)) & 7]);
        }
        block += 8;
    }
    const uint32_t c0 = block[0] | block[1] << 8;
    const uint32_t c1 = block[2] | block[3] << 8;
    Colour p[4] = {decode565(c0), decode565(c1)};
    // Only DXT1 uses the order of the two colours as a switch. The other formats store alpha
    // separately, so they take the four-colour table even when c0 is not larger.
    if (c0 > c1 || !dxt1) {
        // The two extra colours lie at one and two thirds between the ends, with the division
        // rounding down: 255 and 0 give 170 and 85.
        p[2] = {(2 * p[0].r + p[1].r) / 3, (2 * p[0].g + p[1].g) / 3, (2 * p[0].b + p[1].b) / 3, 255};
        p[3] = {(p[0].r + 2 * p[1].r) / 3, (p[0].g + 2 * p[1].g) / 3, (p[0].b + 2 * p[1].b) / 3, 255};
    } else {
        p[2] = {(p[0].r + p[1].r) / 2, (p[0].g + p[1].g) / 2, (p[0].b + p[1].b) / 2, 255};
        // In this mode index 3 means transparent black, the one case where a DXT1 texel gets an
        // alpha other than 255.
        p[3] = {0, 0, 0, 0};
    }
    // The top byte is widened to unsigned before its shift, because shifting a value of 128 or
    // more by 24 does not fit a signed int.
    const uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | uint32_t{block[7]} << 24;
    for (int n = 0; n < 16; ++n) {
        const Colour& c = p[(indices >> (2 * n)) & 3];
        out[n][0] = uint8_t(c.r);
        out[n][1] = uint8_t(c.g);
        out[n][2] = uint8_t(c.b);
        // For DXT3 and DXT5 the alpha was already written above, and the table's 255 must not
        // overwrite it.
        if (dxt1) {
            out[n][3] = uint8_t(c.a);
        }
    }
}

// A whole level of blocks as rgba texels in the blocks' row order.
Bytes decodeLevel(const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t format)
{
    Bytes texels(size_t{width} * height * 4);
    // Rounded up, since a level smaller than a block still takes a whole one: a width of 2 gives
    // one block across.
    const uint32_t across = (width + 3) / 4;
    const size_t blockBytes = format == Ruviv::kTexelFormatDxt1 ? 8 : 16;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            uint8_t out[16][4];
            decodeBlock(blocks + (by * across + bx) * blockBytes, format, out);
            for (uint32_t n = 0; n < 16; ++n) {
                const uint32_t x = bx * 4 + n % 4;
                const uint32_t y = by * 4 + n / 4;
                // Blocks at the right and lower edges may reach past the image, and those texels
                // are dropped. A level 6 texels high has two rows of blocks, and the second
                // supplies just rows 4 and 5.
                if (x < width && y < height) {
                    std::memcpy(&texels[(size_t{y} * width + x) * 4], out[n], 4);
                }
            }
        }
    }
    return texels;
}

// Returns a copy with the row order reversed. Both the input and the result are tightly packed
// with 4 bytes per texel.
Bytes flipRows(const Bytes& texels, uint32_t width, uint32_t height)
{
    Bytes flipped(texels.size());
    const size_t row = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&flipped[y * row], &texels[(height - 1 - y) * row], row);
    }
    return flipped;
}

// Makes a Python string literal for the generated scripts. Nothing is escaped, so the text must
// hold no quote or backslash.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Stores the value lowest byte first whatever the host's byte order. The four bytes must already
// exist, since the array is not grown.
void put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = uint8_t(value >> (8 * i));
    }
}

// A DDS file of one plain level with the given pixel format fields, `data` bytes of 0x00, 0x80
// repeated after the header.
Bytes ddsFile(uint32_t width, uint32_t height, uint32_t flags, uint32_t code, uint32_t bits,
              uint32_t alphaMask, size_t data, uint32_t mipCount = 0, uint32_t depth = 0)
{
    // The magic takes 4 bytes and the header 124. Fields are written as 4 plus their offset in the
    // header, and those not set here stay 0, among them the colour masks.
    Bytes bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    put32(bytes, 4, 124);
    put32(bytes, 4 + 8, height);
    put32(bytes, 4 + 12, width);
    put32(bytes, 4 + 20, depth);
    put32(bytes, 4 + 24, mipCount);
    put32(bytes, 4 + 72, 32);
    put32(bytes, 4 + 76, flags);
    put32(bytes, 4 + 80, code);
    put32(bytes, 4 + 84, bits);
    put32(bytes, 4 + 100, alphaMask);
    // Unequal neighbouring bytes make a swap or a bit rotation visible. Read as a 16-bit value,
    // lowest byte first, a pair is 0x8000.
    for (size_t i = 0; i < data; ++i) {
        bytes.push_back(i % 2 == 0 ? 0x00 : 0x80);
    }
    return bytes;
}

// Loads a file held in memory. The result is null when the reader rejects the file; otherwise the
// caller has to delete the texture.
Ruviv::PTexture* readBytes(const Bytes& file, Ruviv::PDatabase* database)
{
    Ruviv::PBufferStream stream(file.data(), file.size());
    return static_cast<Ruviv::PTexture*>(Ruviv::readDDS(&stream, database));
}

} // namespace

TEST_F(DDSReader, BlockCompressedMipChainsMatchTheOracle)
{
    TestSupport::TempDir dir;
    // The noise is made with or without alpha to suit the format, as the DXT1 texels here are
    // meant to be opaque.
    const struct
    {
        const char* compression;
        const char* mode;
        uint32_t format;
    } cases[] = {{"dxt1", "RGB", Ruviv::kTexelFormatDxt1}, {"dxt5", "RGBA", Ruviv::kTexelFormatDxt5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compression);
        const std::string path = dir.file(std::string(c.compression) + ".dds");
        // A 16 x 16 image (the tool makes mip levels for power-of-two sizes only): its 2 x 2 level
        // covers part of a block.
        ASSERT_TRUE(ImageOracle::runPython(
            "P = " + quoted(path) + "\nnoise('" + c.mode + "', 16, 16, 30).save(P + '.png')\n" +
            "subprocess.run([CONVERT, P + '.png', '-define', 'dds:compression=" + c.compression +
            "', '-define', 'dds:mipmaps=3', P], check=True)\n" + "oracle(P, P + '.raw')\n"));
        const Bytes file = ImageOracle::readFile(path);
        const Bytes expected = ImageOracle::readFile(path + ".raw");
        // Starts as an error, so the check below cannot pass unless the loader really sets the
        // result.
        Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
        auto* texture =
            static_cast<Ruviv::PTexture*>(Ruviv::loadFileWithReaders(path.c_str(), database, &result));
        ASSERT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->getTexelFormat(), c.format);
        ASSERT_EQ(texture->getWidth(), 16u);
        ASSERT_EQ(texture->getHeight(), 16u);
        // The count leaves out the full-size level: three stands for the levels of 8, 4 and 2
        // texels below 16.
        ASSERT_EQ(texture->getNumberMipMapLevels(), 3u);
        // The file brings its own smaller levels, so they are not to be generated.
        EXPECT_FALSE(texture->isAutomipmap());
        EXPECT_EQ(texture->getMinFilter(), 5u);
        EXPECT_EQ(texture->getMagFilter(), 1u);
        // The oracle's texels match without flipping them here, because it writes its rows
        // bottom-up, like the loaded texture.
        EXPECT_EQ(decodeLevel(texture->getImageData(0), 16, 16, c.format), expected);
        // The smaller levels: the file's own blocks, turned bottom-up.
        size_t offset = 128;
        // Walks through the file's levels behind the 128-byte header. For DXT1 they take 128, 32,
        // 8 and 8 bytes, as the 2 x 2 level still needs a whole block, so the offset ends at 304.
        for (uint32_t level = 0; level <= 3; ++level) {
            SCOPED_TRACE(level);
            const uint32_t w = std::max(1u, 16u >> level);
            const uint32_t h = std::max(1u, 16u >> level);
            // Guards the decoding below, which reads straight from the file's bytes and would run
            // past them if a level size were wrong.
            ASSERT_LE(offset + texture->getLevelSize(w, h, 1), file.size());
            EXPECT_EQ(decodeLevel(texture->getImageData(level), w, h, c.format),
                      flipRows(decodeLevel(file.data() + offset, w, h, c.format), w, h));
            offset += texture->getLevelSize(w, h, 1);
        }
        EXPECT_EQ(offset, file.size());
        delete texture;
    }
}

// The largest difference of any byte, and the mean difference, of two texel arrays of one size.
std::pair<int, double> difference(const Bytes& a, const Bytes& b)
{
    // The loop stops at the shorter array while the mean divides by the first one's size, so the
    // figures are meaningful for equal sizes; the caller asserts that first.
    int largest = 0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    // Empty input gives a mean of 0 instead of a division by zero.
    return {largest, a.empty() ? 0.0 : sum / double(a.size())};
}

// Mip chains whose levels are not all multiples of 4 high (48: 6 and 3; 40 x 20: 10 and 5), each
// level compressed by ImageMagick from the image scaled to it, are turned bottom-up level by level
// as ImageMagick decodes that level: exactly where the blocks can move whole (heights that are
// multiples of 4, or at most 4), and within the loss of re-encoding blocks where rows of two blocks
// meet.
TEST_F(DDSReader, MipChainsOfEveryHeightMatchTheOracleLevelByLevel)
{
    TestSupport::TempDir dir;
    const struct
    {
        const char* compression;
        uint32_t format;
    } kFormats[] = {{"dxt1", Ruviv::kTexelFormatDxt1},
                    {"dxt3", Ruviv::kTexelFormatDxt3},
                    {"dxt5", Ruviv::kTexelFormatDxt5}};
    // Both sizes halve to 1 x 1 in five steps. The heights run 48, 24, 12, 6, 3, 1 and 20, 10, 5,
    // 2, 1, 1, so 6, 10 and 5 are the ones whose rows cross block borders.
    const uint32_t kSizes[][2] = {{48, 48}, {40, 20}};
    for (const auto& f : kFormats) {
        for (const auto& size : kSizes) {
            SCOPED_TRACE(testing::Message() << f.compression << " " << size[0] << " x " << size[1]);
            // The script makes one file per level, then joins their blocks behind the first
            // level's header, patched to announce the whole chain. The header's count includes the
            // full-size level, so it says 6 where the texture reports 5. For DXT3 the alpha is
            // decoded and rounded to the nearest 4-bit value, while the colour half of the block
            // is kept as it is.
            const std::string path =
                dir.file(std::string(f.compression) + "-" + std::to_string(size[0]) + ".dds");
            // A picture whose top and bottom differ: red across, green down, a blue disc, alpha
            // down; every level made and decoded by ImageMagick on its own, then chained.
            ASSERT_TRUE(ImageOracle::runPython(
                "P = " + quoted(path) + "\nw, h = " + std::to_string(size[0]) + ", " +
                std::to_string(size[1]) +
                "\n"
                "im = Image.new('RGBA', (w, h))\n"
                "im.putdata([(x * 255 // w, y * 255 // h, 255 if (x - w / 3) ** 2 + (y - h / 4) ** 2 < h * h "
                "/ 16 "
                "else 0, 255 - y * 200 // h) for y in range(h) for x in range(w)])\n"
                "chain, level = b'', 0\n"
                "while True:\n"
                "    lw, lh = max(1, w >> level), max(1, h >> level)\n"
                "    im.resize((lw, lh)).save(P + '.%d.png' % level)\n"
                "    subprocess.run([CONVERT, P + '.%d.png' % level, '-define', 'dds:compression=" +
                (f.format == Ruviv::kTexelFormatDxt3 ? "dxt5" : f.compression) +
                "', '-define', 'dds:mipmaps=0', P + '.%d.dds' % level], check=True)\n"
                "    data = open(P + '.%d.dds' % level, 'rb').read()\n" +
                // ImageMagick writes no DXT3: its DXT5 blocks get their alpha as 4-bit values instead.
                (f.format == Ruviv::kTexelFormatDxt3
                     ? "    out = bytearray(data[:128])\n"
                       "    out[84:88] = b'DXT3'\n"
                       "    for at in range(128, len(data), 16):\n"
                       "        a0, a1 = data[at], data[at + 1]\n"
                       "        pal = [a0, a1] + ([((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)] if a0 "
                       "> a1 else\n"
                       "               [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255])\n"
                       "        bits = int.from_bytes(data[at + 2:at + 8], 'little')\n"
                       "        nib = [(pal[(bits >> (3 * n)) & 7] + 8) // 17 for n in range(16)]\n"
                       "        out += bytes(nib[2 * i] | nib[2 * i + 1] << 4 for i in range(8)) + data[at + "
                       "8:at + 16]\n"
                       "    data = bytes(out)\n"
                       "    open(P + '.%d.dds' % level, 'wb').write(data)\n"
                     : "") +
                "    header = header if level else data[:128]\n"
                "    chain += data[128:]\n"
                "    subprocess.run([CONVERT, P + '.%d.dds' % level, P + '.%d.back.png' % level], "
                "check=True)\n"
                "    oracle(P + '.%d.back.png' % level, P + '.%d.raw' % level)\n"
                "    if lw == 1 and lh == 1:\n"
                "        break\n"
                "    level += 1\n"
                "header = bytearray(header)\n"
                "struct.pack_into('<I', header, 8, struct.unpack_from('<I', header, 8)[0] | 0x20000)\n"
                "struct.pack_into('<I', header, 28, level + 1)\n"
                "struct.pack_into('<I', header, 108, 0x401008)\n"
                "open(P, 'wb').write(bytes(header) + chain)\n"));
            Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
            auto* texture =
                static_cast<Ruviv::PTexture*>(Ruviv::loadFileWithReaders(path.c_str(), database, &result));
            ASSERT_NE(texture, nullptr);
            // Shows that the rewritten four-character code was recognised, so the DXT3 case does
            // not quietly run as DXT5.
            ASSERT_EQ(texture->getTexelFormat(), f.format);
            // The bound is included, because the reported count leaves out level 0.
            for (uint32_t level = 0; level <= texture->getNumberMipMapLevels(); ++level) {
                const uint32_t w = std::max(1u, size[0] >> level);
                const uint32_t h = std::max(1u, size[1] >> level);
                SCOPED_TRACE(testing::Message() << "level " << level << ", " << w << " x " << h);
                // Decoded from that level's own file, so an error in one level cannot hide behind
                // another.
                const Bytes expected = ImageOracle::readFile(path + "." + std::to_string(level) + ".raw");
                const Bytes decoded = decodeLevel(texture->getImageData(level), w, h, f.format);
                ASSERT_EQ(decoded.size(), expected.size());
                const auto [largest, mean] = difference(decoded, expected);
                // With a height of 12, the new top block takes rows 11 to 8, all from one old
                // block, and can move whole. With a height of 6 it takes rows 5 to 2, which come
                // from two blocks with different colours and must be encoded again.
                if (h % 4 == 0 || h <= 4) {
                    EXPECT_EQ(largest, 0);
                } else {
                    // A texel on the disc's edge may take a colour of the other block's line.
                    EXPECT_LE(mean, 10.0);
                    EXPECT_LE(largest, 160);
                    // Upside down it would be far off.
                    EXPECT_GT(difference(decoded, flipRows(expected, w, h)).second, 2 * mean);
                }
            }
            EXPECT_EQ(texture->getNumberMipMapLevels(), 5u);
            delete texture;
        }
    }
}

TEST_F(DDSReader, CubeMapFacesAreTurnedBottomUp)
{
    // In the file a face's 256 bytes are followed by its own 4 x 4 level of 64 bytes, and then the
    // next face begins. A reader that expected all large faces first would pick up wrong texels
    // from the second face on.
    TestSupport::TempDir dir;
    const std::string path = dir.file("cube.dds");
    // Six 8 x 8 faces of plain "u8x4" texels with one mip level each, written field by field;
    // each face's level 0 is also kept as the oracle's texels.
    ASSERT_TRUE(ImageOracle::runPython(
        "P = " + quoted(path) + "\n" +
        "faces = [noise('RGBA', 8, 8, 40 + f) for f in range(6)]\n"
        "header = struct.pack('<4s7I44x8I4I12x', b'DDS ', 124, 0x21007, 8, 8, 256, 0, 2,\n"
        "                     32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x401008, 0xFE00, 0, 0)\n"
        "body = b''.join(f.tobytes() + f.resize((4, 4)).tobytes() for f in faces)\n"
        "open(P, 'wb').write(header[:128] + body)\n"
        "for i, f in enumerate(faces):\n"
        "    f.save(P + '.%d.png' % i)\n"
        "    oracle(P + '.%d.png' % i, P + '.%d.raw' % i)\n"));
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    // The cast gives null for an ordinary texture, so the following check also proves that a cube
    // map was made.
    auto* texture =
        dynamic_cast<Ruviv::PCubeMapTexture*>(Ruviv::loadFileWithReaders(path.c_str(), database, &result));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTexelFormat(), Ruviv::kTexelFormatU8x4);
    EXPECT_EQ(texture->getNumberMipMapLevels(), 1u);
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const Bytes expected = ImageOracle::readFile(path + "." + std::to_string(face) + ".raw");
        ASSERT_EQ(expected.size(), 256u);
        // The 256 bytes are 8 x 8 texels of 4 bytes, the full-size level of one face.
        EXPECT_EQ(Bytes(texture->getFaceImageData(face, 0), texture->getFaceImageData(face, 0) + 256),
                  expected);
    }
    delete texture;
}

TEST_F(DDSReader, PixelFormatsAndTheirSixteenBitRotations)
{
    // The file's first pair of bytes reads as 0x8000. Rotated left by 1 it becomes 0x0001, stored
    // as 0x01, 0x00; rotated left by 4 it becomes 0x0008, stored as 0x08, 0x00. Among the rejected
    // files, a 2 x 2 image has just two levels, not four, and the huge one would need 2^33 bytes,
    // a size that wraps to 0 in 32 bits.
    const struct
    {
        const char* name;
        Bytes file;
        uint32_t format;
        // The first two stored bytes (the file holds 0x00, 0x80, ...), or -1 for a rejected file.
        int first;
        int second;
    } cases[] = {
        {"alpha mask 0x8000 rotates left by 1", ddsFile(2, 2, 0x41, 0, 16, 0x8000, 8),
         Ruviv::kTexelFormatU5551, 0x01, 0x00},
        {"alpha mask 0xF000 rotates left by 4", ddsFile(2, 2, 0x41, 0, 16, 0xF000, 8),
         Ruviv::kTexelFormatU4444, 0x08, 0x00},
        {"alpha mask 0x0001 stays", ddsFile(2, 2, 0x41, 0, 16, 0x0001, 8), Ruviv::kTexelFormatU5551, 0x00,
         0x80},
        {"alpha mask 0xFF00", ddsFile(2, 2, 0x41, 0, 16, 0xFF00, 8), Ruviv::kTexelFormatU8x2, 0x00, 0x80},
        {"16 bits luminance", ddsFile(2, 2, 0x80000, 0, 16, 0, 8), Ruviv::kTexelFormatU8x2, 0x00, 0x80},
        {"16 bits colour", ddsFile(2, 2, 0x40, 0, 16, 0, 8), Ruviv::kTexelFormatU565, 0x00, 0x80},
        {"24 bits, flags 0x40", ddsFile(2, 2, 0x40, 0, 24, 0, 12), Ruviv::kTexelFormatUi8x3, 0x00, 0x80},
        {"8 bits", ddsFile(2, 2, 0x20000, 0, 8, 0, 4), Ruviv::kTexelFormatU8, 0x00, 0x80},
        {"code 111", ddsFile(2, 2, 0x4, 111, 0, 0, 8), Ruviv::kTexelFormatF16, 0x00, 0x80},
        {"code 116", ddsFile(1, 1, 0x4, 116, 0, 0, 16), Ruviv::kTexelFormatF32x4, 0x00, 0x80},
        {"code 63", ddsFile(1, 1, 0x4, 63, 0, 0, 4), Ruviv::kTexelFormatS8x4, 0x00, 0x80},
        {"32 bits, other masks", ddsFile(1, 1, 0x41, 0, 32, 0, 4), Ruviv::kTexelFormatUi8x4, 0x00, 0x80},
        {"32 bits without the alpha flag, other masks", ddsFile(1, 1, 0x40, 0, 32, 0, 4),
         Ruviv::kTexelFormatUi8x4, 0x00, 0x80},
        {"24 bits, flags 0x41", ddsFile(2, 2, 0x41, 0, 24, 0, 12), 0, -1, -1},
        {"16 bits, alpha mask 0x00F0", ddsFile(2, 2, 0x41, 0, 16, 0x00F0, 8), 0, -1, -1},
        {"unknown code", ddsFile(4, 4, 0x4, 0x31545844 + 1, 0, 0, 8), 0, -1, -1},
        {"bit count 12", ddsFile(2, 2, 0x40, 0, 12, 0, 8), 0, -1, -1},
        {"level one byte short", ddsFile(2, 2, 0x40, 0, 16, 0, 7), 0, -1, -1},
        {"width 0", ddsFile(0, 2, 0x40, 0, 16, 0, 8), 0, -1, -1},
        {"more levels than halvings", ddsFile(2, 2, 0x40, 0, 16, 0, 64, 4), 0, -1, -1},
        {"huge size, few bytes", ddsFile(0x10000, 0x10000, 0x40, 0, 16, 0, 64), 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ruviv::PTexture* texture = readBytes(c.file, database);
        // A rejected file must also leave no half-made texture in the database. The count can be
        // compared with 0 because the accepted cases delete theirs.
        if (c.first < 0) {
            EXPECT_EQ(texture, nullptr);
            EXPECT_EQ(textureCount(), 0u);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getTexelFormat(), c.format);
        EXPECT_EQ(texture->getImageData(0)[0], c.first);
        EXPECT_EQ(texture->getImageData(0)[1], c.second);
        // None of these files brings smaller levels, so the texture is marked to have them
        // generated.
        EXPECT_TRUE(texture->isAutomipmap());
        delete texture;
    }
}

// A 32-bit file whose pixel format has no alpha flag holds no alpha: every texel loads opaque.
TEST_F(DDSReader, ThirtyTwoBitFilesWithoutTheAlphaFlagLoadOpaque)
{
    // The file's texels are 0x00, 0x80, 0x00, 0x80, so an alpha kept from the file shows as 0x80
    // and a filled-in one as 0xFF.
    const struct
    {
        const char* name;
        uint32_t flags;
        uint32_t alphaMask;
        int alpha;
    } cases[] = {{"plain masks, no alpha flag", 0x40, 0xFF000000, 0xFF},
                 {"other masks, no alpha flag", 0x40, 0, 0xFF},
                 {"plain masks with the alpha flag", 0x41, 0xFF000000, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 20 data bytes are four texels of 4 bytes and one more for the 1 x 1 level, so the
        // fill is checked beyond level 0.
        Bytes file = ddsFile(2, 2, c.flags, 0, 32, c.alphaMask, 20, 2);
        // Completes the masks for red in the lowest byte. The case without an alpha mask leaves
        // them at 0 and so takes the path for other masks.
        if (c.alphaMask != 0) {
            put32(file, 4 + 88, 0xFF);
            put32(file, 4 + 92, 0xFF00);
            put32(file, 4 + 96, 0xFF0000);
        }
        Ruviv::PTexture* texture = readBytes(file, database);
        ASSERT_NE(texture, nullptr);
        for (uint32_t level = 0; level <= 1; ++level) {
            const uint8_t* texels = texture->getImageData(level);
            for (uint32_t i = 0; i < (level == 0 ? 4u : 1u); ++i) {
                EXPECT_EQ(texels[4 * i + 3], c.alpha) << "level " << level << " texel " << i;
                // The second byte shows that the colour stays as it was while alpha is replaced.
                EXPECT_EQ(texels[4 * i + 1], 0x80);
            }
        }
        delete texture;
    }
}

TEST_F(DDSReader, MipCountOneGivesNoExtraLevelsAndVolumesKeepTheirDepth)
{
    Ruviv::PTexture* texture = readBytes(ddsFile(4, 4, 0x40, 0, 8, 0, 16, 1), database);
    ASSERT_NE(texture, nullptr);
    // A count of 1 in the header means the full-size level alone, hence no extra levels and the
    // same treatment as a count of 0.
    EXPECT_EQ(texture->getNumberMipMapLevels(), 0u);
    EXPECT_TRUE(texture->isAutomipmap());
    delete texture;
    // Two 2 x 2 slices then a 1 x 1 level.
    texture = readBytes(ddsFile(2, 2, 0x40, 0, 8, 0, 9, 2, 2), database);
    ASSERT_NE(texture, nullptr);
    // The 9 data bytes are 2 x 2 x 2 = 8 for the slices and 1 for the small level, whose depth is
    // halved as well.
    EXPECT_EQ(texture->getDepth(), 2u);
    EXPECT_EQ(texture->getNumberMipMapLevels(), 1u);
    delete texture;
    // With 8 bytes the slices fit but the last level is missing, and the file is refused.
    EXPECT_EQ(readBytes(ddsFile(2, 2, 0x40, 0, 8, 0, 8, 2, 2), database), nullptr);
}

TEST_F(DDSReader, WriterAndLoaderRoundTrip)
{
    // A DXT1 chain and a plain one, written and loaded back without flipping into a new texture.
    const Bytes files[] = {ddsFile(8, 8, 0x4, 0x31545844, 0, 0, 32 + 8 + 8 + 8, 4),
                           ddsFile(4, 2, 0x41, 0, 32, 0xFF000000, 32 + 8, 2)};
    // The first file holds blocks of 32 + 8 + 8 + 8 bytes for 8 x 8 down to 1 x 1, the second 4 x
    // 2 and 2 x 1 texels of 4 bytes.
    for (const Bytes& file : files) {
        Ruviv::PTexture* source = readBytes(file, database);
        ASSERT_NE(source, nullptr);
        TestSupport::MemoryStream out({});
        ASSERT_EQ(Ruviv::writeDDS(&out, source), Ruviv::PE_RESULT_NO_ERROR);
        // The stream is closed before its collected bytes are used as input.
        ASSERT_TRUE(out.close());
        Ruviv::PTexture* copy = nullptr;
        ASSERT_EQ(database->createObject("copy", copy), Ruviv::PE_RESULT_NO_ERROR);
        TestSupport::MemoryStream in(out.written);
        // The texture is stored bottom-up and written in that order, so loading without a flip has
        // to give back identical bytes.
        ASSERT_EQ(Ruviv::loadDDS(&in, copy, true, false), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(copy->getTexelFormat(), source->getTexelFormat());
        ASSERT_EQ(copy->getNumberMipMapLevels(), source->getNumberMipMapLevels());
        // The levels lie one after another in a single block, so one comparison from level 0 over
        // the chain size covers them all.
        const uint64_t chain = source->getChainSize();
        EXPECT_EQ(Bytes(copy->getImageData(0), copy->getImageData(0) + chain),
                  Bytes(source->getImageData(0), source->getImageData(0) + chain));
        // Loading the same file again into the texture it fits keeps the texture and its data.
        TestSupport::MemoryStream again(out.written);
        uint8_t* before = copy->getImageData(0);
        ASSERT_EQ(Ruviv::loadDDS(&again, copy, true, false), Ruviv::PE_RESULT_NO_ERROR);
        // The same address means that the storage was reused, so a pointer taken earlier still
        // holds after a reload of equal size and format.
        EXPECT_EQ(copy->getImageData(0), before);
        delete copy;
        delete source;
    }
    // A wrong magic and an unsupported pixel format give different results: the first is not a DDS
    // file at all, the second is one whose contents cannot be used.
    TestSupport::MemoryStream wrongMagic(Bytes{'D', 'D', 'X', ' '});
    Ruviv::PTexture* target = nullptr;
    ASSERT_EQ(database->createObject("target", target), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::loadDDS(&wrongMagic, target, false, true), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    const Bytes unsupported = ddsFile(2, 2, 0x41, 0, 24, 0, 12);
    TestSupport::MemoryStream badFormat(unsupported);
    EXPECT_EQ(Ruviv::loadDDS(&badFormat, target, false, true), Ruviv::PE_RESULT_CORRUPT_DATA);
    // The texture itself is valid in this format, but the writer has no DDS form for it and says
    // so.
    ASSERT_EQ(target->initialise2D(2, 2, Ruviv::kTexelFormatF16x4, 0), Ruviv::PE_RESULT_NO_ERROR);
    TestSupport::MemoryStream out({});
    EXPECT_EQ(Ruviv::writeDDS(&out, target), Ruviv::PE_RESULT_UNSUPPORTED);
}

TEST_F(DDSReader, EveryTruncatedPrefixIsRejected)
{
    const Bytes file = ddsFile(8, 8, 0x4, 0x35545844, 0, 0, 64 + 16 + 16 + 16, 4);
    // The complete file has to load first; otherwise the rejections below could have a cause other
    // than the missing bytes.
    Ruviv::PTexture* whole = readBytes(file, database);
    ASSERT_NE(whole, nullptr);
    delete whole;
    // Covers cuts inside the magic, the header and the levels, from 0 up to 239 of the 240 bytes.
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_EQ(
            readBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)), database),
            nullptr)
            << length;
    }
    // Checked after the loop, so a texture left behind by any of the failed reads shows up here.
    EXPECT_EQ(textureCount(), 0u);
}

} // namespace FrameworkTest
