/*
 * Builds small IFF images in memory and checks what the reader makes of them. Helpers encode
 * packets, tiles and the nested chunks around them; the finished bytes go through a memory stream
 * to the reader, and the tests look at single texels of the texture that comes back. Broken files
 * must give null and leave no texture behind. A test that gets a texture deletes it itself.
 */
#include "framework/PIFFReader.h"

#include "ImageReaderTestSupport.h"

#include "core/PBufferStream.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace FrameworkTest {

namespace {

using IFFReader = ImageReaderFixture;

struct Tile
{
    // Both corners are inclusive: 0, 0, 1, 1 is a tile of 2 x 2 texels, and equal corners are one
    // texel.
    uint16_t x1, y1, x2, y2;
    Bytes packets;
};

// Most significant byte first, as the file stores its numbers: 0x01020304 becomes 1, 2, 3, 4.
void append32(Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

void append16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void appendTag(Bytes& bytes, const char* tag)
{
    // Copies exactly four characters, without the terminator.
    bytes.insert(bytes.end(), tag, tag + 4);
}

void pad(Bytes& bytes)
{
    // Aligns to the start of the buffer, not of the chunk. That works for tiles because the buffer
    // begins with a four-byte tag.
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
}

constexpr uint32_t kColour = 1;
constexpr uint32_t kAlpha = 2;

// Assembles the file from the inside out, since each size field comes before the bytes it counts.
// A tileCount of -1 writes the real number of tiles; other values let a test make the header
// disagree with the content.
Bytes iffFile(uint32_t width, uint32_t height, uint32_t flags, const std::vector<Tile>& tiles,
              int tileCount = -1, uint32_t compression = 1)
{
    Bytes bitmap;
    appendTag(bitmap, "TBMP");
    for (const Tile& tile : tiles) {
        appendTag(bitmap, "RGBA");
        // The 8 is the four 16-bit corners. Padding is not counted: 6 packet bytes give a size of
        // 14, and the first tile then ends at byte 26 and is filled up to 28.
        append32(bitmap, uint32_t(8 + tile.packets.size()));
        append16(bitmap, tile.x1);
        append16(bitmap, tile.y1);
        append16(bitmap, tile.x2);
        append16(bitmap, tile.y2);
        bitmap.insert(bitmap.end(), tile.packets.begin(), tile.packets.end());
        pad(bitmap);
    }
    Bytes body;
    appendTag(body, "CIMG");
    appendTag(body, "TBHD");
    // The header's fields below add up to this: four of 4 bytes, two of 2 and one of 4.
    append32(body, 24);
    append32(body, width);
    append32(body, height);
    append32(body, 0);
    append32(body, flags);
    append16(body, 0);
    append16(body, uint16_t(tileCount < 0 ? tiles.size() : size_t(tileCount)));
    append32(body, compression);
    appendTag(body, "FOR4");
    append32(body, uint32_t(bitmap.size()));
    body.insert(body.end(), bitmap.begin(), bitmap.end());
    Bytes file;
    appendTag(file, "FOR4");
    append32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A count byte holding the length minus one, then the values: {1, 2, 3, 4} becomes 3, 1, 2, 3, 4.
// It takes 1 to 128 values; with none, the count would wrap to 255 and read as a run.
Bytes literal(const Bytes& values)
{
    Bytes packet;
    packet.reserve(values.size() + 1);
    packet.push_back(uint8_t(values.size() - 1));
    packet.insert(packet.end(), values.begin(), values.end());
    return packet;
}

// The top bit marks a run and the low seven hold the count minus one, so run(4, 50) is 0x83, 50.
// The count must be 1 to 128.
Bytes run(size_t count, uint8_t value)
{
    return {uint8_t(0x80 | (count - 1)), value};
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The file's bytes must stay alive during the read, and the caller deletes the texture it gets.
Ruviv::PTexture* readBytes(const Bytes& file, Ruviv::PDatabase* database)
{
    Ruviv::PBufferStream stream(file.data(), file.size());
    return static_cast<Ruviv::PTexture*>(Ruviv::readIFF(&stream, database));
}

// Texel (x, y) of the image, y counted from its top.
const uint8_t* texel(Ruviv::PTexture* texture, uint32_t x, uint32_t y)
{
    // Rows are stored bottom up. In a 4 x 2 image, texel (1, 0) is in stored row 1, at byte (1 * 4
    // + 1) * 4 = 20.
    return texture->getImageData(0) + (size_t{texture->getHeight() - 1 - y} * texture->getWidth() + x) * 4;
}

} // namespace

TEST_F(IFFReader, TilesWithoutAlphaFillTheirRectanglesAndTakeTheDefaultAlpha)
{
    // A 4 x 2 image of two 2 x 2 tiles: literal planes on the left, runs on the right.
    const Bytes file = iffFile(
        4, 2, kColour,
        {{0, 0, 1, 1, join({literal({1, 2, 3, 4}), literal({11, 12, 13, 14}), literal({21, 22, 23, 24})})},
         {2, 0, 3, 1, join({run(4, 50), run(2, 60), run(2, 61), run(4, 70)})}});
    Ruviv::PTexture* texture = readBytes(file, database);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTexelFormat(), Ruviv::kTexelFormatU8x4);
    // A plane runs left to right from the tile's top row, and a plane may take several packets:
    // the right tile's green is 60, 60, 61, 61, so its top row is 60 and its bottom row 61.
    const struct
    {
        uint32_t x, y;
        uint8_t r, g, b;
    } expected[] = {{0, 0, 1, 11, 21},  {1, 0, 2, 12, 22},  {0, 1, 3, 13, 23},  {1, 1, 4, 14, 24},
                    {2, 0, 50, 60, 70}, {3, 0, 50, 60, 70}, {2, 1, 50, 61, 70}, {3, 1, 50, 61, 70}};
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << "x " << e.x << " y " << e.y);
        const uint8_t* t = texel(texture, e.x, e.y);
        EXPECT_EQ(t[0], e.r);
        EXPECT_EQ(t[1], e.g);
        EXPECT_EQ(t[2], e.b);
        EXPECT_EQ(t[3], kTestAlpha);
    }
    delete texture;
}

TEST_F(IFFReader, TheFirstPlaneOfAnImageWithAlphaIsTheAlpha)
{
    const Bytes file = iffFile(
        1, 2, kColour | kAlpha,
        {{0, 0, 0, 1, join({literal({200, 201}), literal({1, 2}), literal({3, 4}), literal({5, 6})})}});
    Ruviv::PTexture* texture = readBytes(file, database);
    ASSERT_NE(texture, nullptr);
    // Alpha comes first in the file but last in the texel: the planes' first values 200, 1, 3, 5
    // end up as 1, 3, 5, 200.
    EXPECT_EQ(Bytes(texel(texture, 0, 0), texel(texture, 0, 0) + 4), (Bytes{1, 3, 5, 200}));
    EXPECT_EQ(Bytes(texel(texture, 0, 1), texel(texture, 0, 1) + 4), (Bytes{2, 4, 6, 201}));
    delete texture;
}

TEST_F(IFFReader, APacketStopsAtItsPlanesEnd)
{
    // The first run claims 10 bytes of a 2-byte plane; the next packets still fill green and blue.
    const Bytes file = iffFile(2, 1, kColour, {{0, 0, 1, 0, join({run(10, 9), literal({7, 8}), run(2, 4)})}});
    Ruviv::PTexture* texture = readBytes(file, database);
    ASSERT_NE(texture, nullptr);
    // If the 8 surplus bytes of the run spilled over, green would be 9 here instead of 7.
    EXPECT_EQ(Bytes(texel(texture, 0, 0), texel(texture, 0, 0) + 4), (Bytes{9, 7, 4, kTestAlpha}));
    EXPECT_EQ(Bytes(texel(texture, 1, 0), texel(texture, 1, 0) + 4), (Bytes{9, 8, 4, kTestAlpha}));
    delete texture;
}

TEST_F(IFFReader, RejectsBrokenFiles)
{
    // Three planes of four bytes, enough for a 2 x 2 tile, so most cases below are broken only by
    // the one thing they name.
    const Bytes planes = join({run(4, 1), run(4, 2), run(4, 3)});
    Bytes notAForm = iffFile(2, 2, kColour, {{0, 0, 1, 1, planes}});
    notAForm[3] = '8';
    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not a FOR4 form", notAForm},
        {"tile past the right edge", iffFile(2, 2, kColour, {{1, 0, 2, 1, planes}})},
        {"tile past the bottom", iffFile(2, 2, kColour, {{0, 1, 1, 2, planes}})},
        {"x2 below x1", iffFile(2, 2, kColour, {{1, 0, 0, 1, planes}})},
        {"y2 below y1", iffFile(2, 2, kColour, {{0, 1, 1, 0, planes}})},
        {"fewer tiles than counted", iffFile(2, 2, kColour, {{0, 0, 1, 1, planes}}, 2)},
        {"no colour channels", iffFile(2, 2, kAlpha, {{0, 0, 1, 1, planes}})},
        {"not run-length compressed", iffFile(2, 2, kColour, {{0, 0, 1, 1, planes}}, -1, 0)},
        {"width 0", iffFile(0, 2, kColour, {})},
        {"literal past the tile's bytes", iffFile(2, 2, kColour, {{0, 0, 1, 1, Bytes{3, 1, 2}}})},
        {"huge size, few bytes", iffFile(0xFFFFFF, 0xFFFFFF, kColour, {{0, 0, 1, 1, planes}})},
        {"tiles that leave a texel uncovered",
         iffFile(2, 2, kColour, {{0, 0, 1, 0, planes}, {0, 1, 0, 1, planes}})},
        {"overlapping tiles that leave a texel uncovered",
         iffFile(2, 2, kColour, {{0, 0, 1, 0, planes}, {0, 0, 1, 0, planes}})},
        {"packets that stop before the last plane",
         iffFile(2, 2, kColour, {{0, 0, 1, 1, join({run(4, 1), run(4, 2)})}})},
        {"a header declaring millions of texels for one tile",
         iffFile(2000, 2000, kColour, {{0, 0, 0, 0, join({run(1, 1), run(1, 2), run(1, 3)})}})},
    };
    // The overlapping tiles cover 2 + 2 = 4 texels of a 2 x 2 image yet never touch its second
    // row, so a reader that only adds up tile areas would accept them. The literal past its tile
    // announces four values and has two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(c.file, database), nullptr);
        EXPECT_EQ(textureCount(), 0u);
    }
}

TEST_F(IFFReader, EveryTruncatedPrefixIsRejected)
{
    const Bytes file = iffFile(
        2, 2, kColour | kAlpha,
        {{0, 0, 1, 0, join({run(2, 1), run(2, 2), run(2, 3), run(2, 4)})},
         {0, 1, 1, 1, join({literal({5, 6}), literal({7, 8}), literal({9, 10}), literal({11, 12})})}});
    // The whole file has to load first, or the rejections below would prove nothing; it is deleted
    // so that the final count can be 0.
    Ruviv::PTexture* whole = readBytes(file, database);
    ASSERT_NE(whole, nullptr);
    delete whole;
    // The last tile's 12 packet bytes need no padding, so even the longest prefix, 107 of 108
    // bytes, has lost a real sample.
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_EQ(
            readBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)), database),
            nullptr)
            << length;
    }
    EXPECT_EQ(textureCount(), 0u);
}

} // namespace FrameworkTest
