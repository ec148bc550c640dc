/*
 * Checks flipping textures in place, by comparing the image bytes before and after. Each test
 * fills a texture with a known pattern, copies the bytes out, flips, and compares the result with
 * rows, blocks or faces rearranged by hand. Plain formats exchange whole rows, while
 * block-compressed ones must also reverse the index rows inside each block. Cube maps are mirrored
 * horizontally and exchange their first two faces as well. The last test covers textures that have
 * no image to flip.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

class PTextureFlipTest : public RenderTest::RenderFixture
{
protected:
    // Makes a texture and fills each image block with a pattern. The mips argument counts the
    // levels after the first: 8 x 8 with 1 has a second level of 4 x 4.
    template <typename T = PTexture> T* make(uint32_t w, uint32_t h, uint32_t format, uint32_t mips)
    {
        T* texture = nullptr;
        EXPECT_EQ(database->createObject(("t" + std::to_string(counter++)).c_str(), texture), PE_RESULT_NO_ERROR);
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(w, h, format, mips), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < texture->getImageBlockCount(); ++i) {
            const PTextureImageBlock* block = texture->getImageBlock(i);
            for (uint32_t b = 0; b < block->size; ++b) {
                // The factor 37 is odd, so 256 bytes in a row all differ and a misplaced row shows
                // up. The block index shifts the pattern, so cube faces differ too: block 0 starts
                // at 11 and block 1 at 112.
                block->data[b] = static_cast<uint8_t>(b * 37 + i * 101 + 11);
            }
        }
        return texture;
    }
    // Returns a copy, since the flip overwrites the bytes it reads.
    static std::vector<uint8_t> bytes(const uint8_t* data, size_t n) { return std::vector<uint8_t>(data, data + n); }

    int counter = 0;
};

TEST_F(PTextureFlipTest, PlainRowsExchange)
{
    PTexture* texture = make(4, 3, kTexelFormatU8x4, 0);
    // A row is 4 texels of 4 bytes, or 16 bytes, and three rows make 48. The middle row must stay
    // where it is.
    const std::vector<uint8_t> before = bytes(texture->getImageData(0), 48);
    ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
    const uint8_t* after = texture->getImageData(0);
    EXPECT_EQ(bytes(after, 16), std::vector<uint8_t>(before.begin() + 32, before.end()));
    EXPECT_EQ(bytes(after + 16, 16), std::vector<uint8_t>(before.begin() + 16, before.begin() + 32));
    EXPECT_EQ(bytes(after + 32, 16), std::vector<uint8_t>(before.begin(), before.begin() + 16));
}

// A DXT1 block: colours, then one index byte per row. Heights within one block flip by moving
// index rows (the rows past the image keep theirs); taller ones that are no multiple of 4
// are re-encoded (their texels are checked against an image decoder in the DDS reader's tests).
TEST_F(PTextureFlipTest, Dxt1HeightsOneTwoThreeSix)
{
    const struct
    {
        uint32_t height;
        // Where each index row of the flipped block comes from; -1: the bytes change otherwise.
        int rows[4];
    } kCases[] = {{1, {0, 1, 2, 3}}, {2, {1, 0, 2, 3}}, {3, {2, 1, 0, 3}}, {6, {-1, -1, -1, -1}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.height);
        PTexture* texture = make(4, c.height, kTexelFormatDxt1, 0);
        // The size is that of whole blocks: 8 bytes for heights up to 4, and 16 for height 6.
        const size_t size = static_cast<size_t>(texture->getChainSize());
        const std::vector<uint8_t> before = bytes(texture->getImageData(0), size);
        TestSupport::PrintCapture capture;
        ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
        const std::vector<uint8_t> after = bytes(texture->getImageData(0), size);
        if (c.rows[0] < 0) {
            EXPECT_NE(after, before);
        } else {
            std::vector<uint8_t> expected = before;
            for (int row = 0; row < 4; ++row) {
                // The index rows are bytes 4 to 7. For height 3, bytes 4 and 6 change places while
                // byte 5, the middle row, and byte 7, past the image, stay.
                expected[4 + row] = before[4 + c.rows[row]];
            }
            EXPECT_EQ(after, expected);
        }
        // The flip must succeed silently, also where it has to encode again.
        EXPECT_EQ(capture.text(), "");
    }
}

TEST_F(PTextureFlipTest, Dxt5BlockRowsAndIndices)
{
    PTexture* texture = make(8, 8, kTexelFormatDxt5, 1);
    uint8_t* image = texture->getImageData(0);
    // Block 0 (row 0, column 0): alpha indices with row k all equal to k, colour rows 0x00-0x03.
    const uint8_t block[16] = {200, 10, 0x00, 0x90, 0x24, 0x92, 0xB4, 0x6D, 1, 2, 3, 4, 0x00, 0x55, 0xAA, 0xFF};
    // Each alpha row takes 4 indices of 3 bits, or 12 bits, so rows share bytes and cannot be
    // reversed by exchanging bytes as the colour rows can.
    std::memcpy(image, block, 16);
    // The image is two blocks wide at 16 bytes each, so the second block row starts at byte 32.
    const std::vector<uint8_t> lowerLeft = bytes(image + 32, 16);
    ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
    // Block 0 is now in block row 1 with its rows reversed.
    const uint8_t flipped[16] = {200, 10, 0xDB, 0x26, 0x49, 0x49, 0x02, 0x00, 1, 2, 3, 4, 0xFF, 0xAA, 0x55, 0x00};
    EXPECT_EQ(bytes(image + 32, 16), bytes(flipped, 16));
    // The reference alpha bytes and colours travel unchanged with the block.
    EXPECT_EQ(bytes(image, 2), bytes(lowerLeft.data(), 2));
    // The 4 x 4 mip level is one block, flipped in place.
    uint8_t* mip = texture->getImageData(1);
    // Written after the first flip, which had already changed this level along with the first one.
    std::memcpy(mip, block, 16);
    ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(bytes(mip, 16), bytes(flipped, 16));
}

// Every layout whose blocks move whole (block-compressed heights that are multiples of 4, or at
// most 4).
TEST_F(PTextureFlipTest, FlippingTwiceRestoresTheBytes)
{
    const struct
    {
        uint32_t w, h, format, mips;
    } kCases[] = {{5, 7, kTexelFormatU8x3, 2}, {3, 1, kTexelFormatF32x4, 0}, {8, 8, kTexelFormatDxt1, 3},
                  {4, 16, kTexelFormatDxt3, 2}, {16, 8, kTexelFormatDxt5, 2}, {8, 3, kTexelFormatDxt5, 0}, {4, 2, kTexelFormatDxt5, 1},
                  {6, 5, kTexelFormatU565, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << PTexture::getTexelFormatName(c.format));
        PTexture* texture = make(c.w, c.h, c.format, c.mips);
        const size_t size = static_cast<size_t>(texture->getChainSize());
        const std::vector<uint8_t> before = bytes(texture->getImageData(0), size);
        ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
        // Two flips that did nothing would also restore the bytes, so the first must change
        // something. A single row has nothing to exchange.
        if (c.h > 1) {
            EXPECT_NE(bytes(texture->getImageData(0), size), before);
        }
        ASSERT_EQ(texture->flipVertically(), PE_RESULT_NO_ERROR);
        // The chain size takes in the smaller levels, so these have to be restored as well.
        EXPECT_EQ(bytes(texture->getImageData(0), size), before);
    }
}

TEST_F(PTextureFlipTest, CubeHorizontalFlipMirrorsAndSwapsFaces)
{
    auto* cube = make<PCubeMapTexture>(2, 2, kTexelFormatU8x3, 0);
    const std::vector<uint8_t> face0 = bytes(cube->getFaceImageData(0, 0), 12);
    const std::vector<uint8_t> face1 = bytes(cube->getFaceImageData(1, 0), 12);
    ASSERT_EQ(cube->flipHorizontally(), PE_RESULT_NO_ERROR);
    // A face has two rows of two 3-byte texels. Mirroring exchanges the texels within each row:
    // bytes 3 to 5 come before 0 to 2, and 9 to 11 before 6 to 8.
    auto mirrored = [](const std::vector<uint8_t>& f) {
        return std::vector<uint8_t>{f[3], f[4], f[5], f[0], f[1], f[2], f[9], f[10], f[11], f[6], f[7], f[8]};
    };
    EXPECT_EQ(bytes(cube->getFaceImageData(1, 0), 12), mirrored(face0));
    EXPECT_EQ(bytes(cube->getFaceImageData(0, 0), 12), mirrored(face1));
    // The contents change faces but the blocks do not: the raw block is still the one behind face
    // 0.
    EXPECT_EQ(cube->findImageBlock(&PTextureImageBlockType::raw)->data, cube->getFaceImageData(0, 0));

    auto* dxt = make<PCubeMapTexture>(8, 4, kTexelFormatDxt1, 0);
    // This cube refuses the vertical flip but accepts the horizontal one, which restores face 0
    // when done twice.
    EXPECT_EQ(dxt->flipVertically(), PE_RESULT_INVALID_ARGUMENT);
    const std::vector<uint8_t> dxtFace0 = bytes(dxt->getFaceImageData(0, 0), 16);
    ASSERT_EQ(dxt->flipHorizontally(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(dxt->flipHorizontally(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(bytes(dxt->getFaceImageData(0, 0), 16), dxtFace0);

    auto* odd = make<PCubeMapTexture>(2, 2, kTexelFormatDxt1, 0);
    const std::vector<uint8_t> narrow = bytes(odd->getFaceImageData(0, 0), 8);
    ASSERT_EQ(odd->flipHorizontally(), PE_RESULT_NO_ERROR);
    const std::vector<uint8_t> once = bytes(odd->getFaceImageData(1, 0), 8);
    for (int r = 4; r < 8; ++r) {
        // Each texel has 2 bits, and the image is just two texels wide, so the lowest two pairs
        // change places and the upper four bits are expected to be 0. Low bits of 1001 become
        // 0110.
        EXPECT_EQ(once[r], ((narrow[r] & 3) << 2) | ((narrow[r] & 12) >> 2)) << r;
    }
}

TEST_F(PTextureFlipTest, FlipsWithoutImageChangeNothing)
{
    PTexture* texture = nullptr;
    ASSERT_EQ(database->createObject("empty", texture), PE_RESULT_NO_ERROR);
    (void)texture->setLocalData(false);
    // With local data off, initialising succeeds but leaves no image, which the flip reports as a
    // null pointer.
    ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatU8, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(texture->flipVertically(), PE_RESULT_NULL_POINTER_ARGUMENT);
    auto* cube = make<PCubeMapTexture>(2, 2, kTexelFormatU10x3u2, 0);
    texture->removeImageBlocks(&PTextureImageBlockType::raw);
    // One missing face is enough for both flips to be refused.
    cube->removeImageBlocks(&PTextureImageBlockType::rawNegativeY);
    EXPECT_EQ(cube->flipVertically(), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(cube->flipHorizontally(), PE_RESULT_NULL_POINTER_ARGUMENT);
    auto* packed = make<PCubeMapTexture>(2, 2, kTexelFormatDepth24, 0);
    EXPECT_EQ(packed->flipHorizontally(), PE_RESULT_NO_ERROR);
}

} // namespace
