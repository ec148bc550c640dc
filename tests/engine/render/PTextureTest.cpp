/*
 * Checks textures and cube maps made in the fixture's database against results worked out by hand:
 * mip chain layout, argument limits, saved attributes, cloning, image blocks and the dirty bits a
 * bind reports. A test creates its object with make, usually gives it a size and then reads the
 * accessors. Where marks matter, a first bind takes up those left by the set-up and is not counted
 * in updates, so a later bind shows only the changes made in between.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PMemory.h"
#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Ruviv;

class PTextureTest : public RenderTest::RenderFixture
{
protected:
    // A failed creation is only recorded, as a fatal assertion cannot be used in a function that
    // returns a value.
    template <typename T = PTexture> T* make(const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR);
        return object;
    }
};

// mips counts the levels below the base, so a row fills mips + 1 entries of levelSizes and mips
// can be at most 3. chain is the sum of those entries.
struct LevelCase
{
    const char* name;
    uint32_t width, height, depth, format, mips;
    uint64_t levelSizes[4];
    uint64_t chain;
};

TEST_F(PTextureTest, LevelSizesAndOffsets)
{
    // Rows are packed without padding: 6x3 at three bytes gives 54, then 3x1 gives 9 and 1x1 gives
    // 3, 66 in all. Compressed formats round up to whole 4x4 blocks: 12x4 dxt3 takes 3, 2 and 1
    // blocks of 16 bytes, and 8x8 dxt1 still needs 8 bytes for its 1x1 level. Depth halves as
    // well, so 4x2x3 becomes 2x1x1.
    const LevelCase kCases[] = {
        {"1x1 u8x4", 1, 1, 1, kTexelFormatU8x4, 0, {4}, 4},
        {"5x3 u565", 5, 3, 1, kTexelFormatU565, 1, {30, 4}, 34},
        {"6x3 u8x3 odd rows", 6, 3, 1, kTexelFormatU8x3, 2, {54, 9, 3}, 66},
        {"4x4 f16x4", 4, 4, 1, kTexelFormatF16x4, 2, {128, 32, 8}, 168},
        {"3x2 f32x4", 3, 2, 1, kTexelFormatF32x4, 1, {96, 16}, 112},
        {"8x8 dxt1", 8, 8, 1, kTexelFormatDxt1, 3, {32, 8, 8, 8}, 56},
        {"2x2 dxt1", 2, 2, 1, kTexelFormatDxt1, 1, {8, 8}, 16},
        {"1x1 dxt5", 1, 1, 1, kTexelFormatDxt5, 0, {16}, 16},
        {"12x4 dxt3", 12, 4, 1, kTexelFormatDxt3, 2, {48, 32, 16}, 96},
        {"4x2x3 u8x2", 4, 2, 3, kTexelFormatU8x2, 1, {48, 4}, 52},
    };
    for (const LevelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PTexture* texture = make(c.name);
        ASSERT_EQ(texture->initialise(c.width, c.height, c.depth, c.format, c.mips), PE_RESULT_NO_ERROR);
        uint64_t offset = 0;
        for (uint32_t level = 0; level <= c.mips; ++level) {
            EXPECT_EQ(texture->getLevelOffset(level), offset) << level;
            // A short side stops at 1: for the last level of the 6x3 row, 3 >> 2 would give a
            // height of 0.
            const uint32_t w = std::max(1u, c.width >> level);
            const uint32_t h = std::max(1u, c.height >> level);
            const uint32_t d = std::max(1u, c.depth >> level);
            EXPECT_EQ(texture->getLevelSize(w, h, d), c.levelSizes[level]) << level;
            EXPECT_EQ(texture->getImageData(level), texture->getImageData(0) + offset) << level;
            offset += c.levelSizes[level];
        }
        EXPECT_EQ(texture->getChainSize(), c.chain);
        EXPECT_EQ(texture->findImageBlock(&PTextureImageBlockType::raw)->size, c.chain);
        EXPECT_EQ(texture->getImageData(c.mips + 1), nullptr);
    }
}

TEST_F(PTextureTest, InitialiseChecksMipCount)
{
    RenderTest::RecordingRenderInterface renderInterface;
    PTexture* texture = make("texture");
    EXPECT_EQ(texture->initialise2D(4, 4, kTexelFormatU8, 2), PE_RESULT_NO_ERROR);
    // 4x4 shrinks to 2x2 and 1x1, so two levels below the base are the limit. The refused call
    // must leave the earlier count in place.
    EXPECT_EQ(texture->initialise2D(4, 4, kTexelFormatU8, 3), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(texture->getNumberMipMapLevels(), 2u);
    // The highest level for this width is 31, the floor of its base-2 logarithm, so 32 is one too
    // many.
    EXPECT_EQ(texture->initialise2D(0xFFFFFFFFu, 1, kTexelFormatU8, 32), PE_RESULT_OUT_OF_RANGE);
    (void)texture->bind(renderInterface);
    EXPECT_EQ(texture->initialise2D(4, 4, kTexelFormatU8, 2), PE_RESULT_NO_ERROR);
    (void)texture->bind(renderInterface);
    EXPECT_EQ(renderInterface.updates, 0) << "unchanged values marked the texture";
    // A chain past the 32-bit block size cannot be stored.
    EXPECT_EQ(texture->initialise2D(65536, 65536, kTexelFormatU8x4, 0), PE_RESULT_OUT_OF_RANGE);
    texture->unbind(renderInterface);
}

TEST_F(PTextureTest, AutomipmapHighestLevel)
{
    const struct
    {
        // highest is the floor of the base-2 logarithm of the largest side, depth included: 5
        // gives 2, and 2x2x16 gives 4. It does not depend on the zero levels asked for below.
        uint32_t w, h, d, highest;
    } kCases[] = {{256, 64, 1, 8}, {1, 1, 1, 0}, {5, 3, 1, 2}, {2, 2, 16, 4}};
    for (const auto& c : kCases) {
        PTexture* texture = make(("t" + std::to_string(c.w) + "x" + std::to_string(c.d)).c_str());
        ASSERT_EQ(texture->initialise(c.w, c.h, c.d, kTexelFormatU8, 0), PE_RESULT_NO_ERROR);
        EXPECT_EQ(texture->getMaxMipLevel(), c.highest) << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST_F(PTextureTest, FreshTextureSavesUnknownFormatAndDefaults)
{
    make("fresh");
    const std::string xml = RenderTest::textOf(RenderTest::save(database, false));
    EXPECT_NE(xml.find("texelFormat=\"UNKNOWN\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("resolveMSAA=\"1\""), std::string::npos);
    EXPECT_EQ(xml.find("numberMipMapLevels"), std::string::npos);
}

TEST_F(PTextureTest, SettingsMarkTheSettingsBit)
{
    RenderTest::RecordingRenderInterface renderInterface;
    PTexture* texture = make("texture");
    ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatU8, 0), PE_RESULT_NO_ERROR);
    (void)texture->bind(renderInterface);
    texture->setMagFilter(4);
    EXPECT_EQ(texture->getMagFilter(), 1u);
    texture->setMagFilter(0);
    texture->setWrapT(3);
    (void)texture->bind(renderInterface);
    EXPECT_EQ(renderInterface.lastMask, PRenderInterfaceBound::kDirtySettings);
    texture->setTransient(true);
    (void)texture->bind(renderInterface);
    // Several setters before one bind gave a single update, and the transient flag adds none.
    EXPECT_EQ(renderInterface.updates, 1);
    texture->unbind(renderInterface);
}

TEST_F(PTextureTest, CloneCopiesBlocksButNotBorderOrTransient)
{
    PTexture* texture = make("texture");
    ASSERT_EQ(texture->initialise2D(4, 2, kTexelFormatU8x4, 1), PE_RESULT_NO_ERROR);
    std::memset(texture->getImageData(0), 0x5A, static_cast<size_t>(texture->getChainSize()));
    texture->setBorderColor(0xFF00FF00u);
    texture->setTransient(true);
    texture->setMinFilter(2);
    PObject* object = nullptr;
    ASSERT_EQ(texture->clone(nullptr, object), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PTexture*>(object);
    ASSERT_EQ(copy->getImageBlockCount(), 1u);
    EXPECT_NE(copy->getImageData(0), texture->getImageData(0));
    // 32 bytes for 4x2 and 8 for 2x1 make up the 40 compared; the fill pattern keeps them from
    // matching by chance.
    EXPECT_EQ(std::memcmp(copy->getImageData(0), texture->getImageData(0), 40), 0);
    EXPECT_EQ(copy->getBorderColor(), 0u);
    EXPECT_FALSE(copy->isTransient());
    EXPECT_EQ(copy->getMinFilter(), 2u);
    EXPECT_EQ(copy->getNumberMipMapLevels(), 1u);
}

TEST_F(PTextureTest, ImageBlockList)
{
    PTexture* texture = make("texture");
    auto block = [](uint32_t size) { return static_cast<uint8_t*>(PMemory::allocate(size)); };
    ASSERT_EQ(texture->addImageBlock(&PTextureImageBlockType::swizzled, block(4), 4), PE_RESULT_NO_ERROR);
    uint8_t* second = block(4);
    EXPECT_EQ(texture->addImageBlock(&PTextureImageBlockType::swizzled, second, 4), PE_RESULT_NAME_ALREADY_EXISTS);
    // A refused add leaves the buffer with the caller, whereas buffers that were accepted are not
    // freed here.
    PMemory::freeAligned(second);
    ASSERT_EQ(texture->addImageBlock(&PTextureImageBlockType::raw, block(8), 8), PE_RESULT_NO_ERROR);
    ASSERT_EQ(texture->addImageBlock(&PTextureImageBlockType::swizzledNegativeX, block(2), 2), PE_RESULT_NO_ERROR);
    texture->removeImageBlocks(&PTextureImageBlockType::swizzled);
    ASSERT_EQ(texture->getImageBlockCount(), 2u);
    // Removing the first block moved the last one into its place, so an index may name another
    // block after a removal.
    EXPECT_EQ(texture->getImageBlock(0)->type, &PTextureImageBlockType::swizzledNegativeX);
    EXPECT_EQ(texture->getImageBlock(1)->type, &PTextureImageBlockType::raw);
    ASSERT_EQ(texture->setImageBlockCount(3), PE_RESULT_NO_ERROR);
    EXPECT_EQ(texture->getImageBlock(2)->type, nullptr);
    // Shrinking drops entries from the end: the block at index 0 remains, and raw, at index 1, is
    // gone.
    ASSERT_EQ(texture->setImageBlockCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(texture->findImageBlock(&PTextureImageBlockType::raw), nullptr);
}

TEST_F(PTextureTest, BlockTypeRegistry)
{
    EXPECT_EQ(PTextureImageBlockType::find("RawPositiveZ"), &PTextureImageBlockType::rawPositiveZ);
    EXPECT_EQ(PTextureImageBlockType::find("raw"), nullptr);
    {
        // The constructor registers the type and the destructor takes it out again, which is why
        // the lookup after this scope finds nothing.
        PTextureImageBlockType custom("Custom", nullptr, nullptr);
        EXPECT_EQ(PTextureImageBlockType::find("Custom"), &custom);
        PTextureImageBlockType twin("Custom", nullptr, nullptr);
        EXPECT_FALSE(twin.isRegistered());
        EXPECT_EQ(PTextureImageBlockType::registerType(&twin), PE_RESULT_NAME_ALREADY_EXISTS);
    }
    EXPECT_EQ(PTextureImageBlockType::find("Custom"), nullptr);
    PTextureImageBlockType unnamed(nullptr, nullptr, nullptr);
    EXPECT_EQ(PTextureImageBlockType::registerType(&unnamed), PE_RESULT_INSUFFICIENT_DATA);
}

TEST_F(PTextureTest, CubeFaces)
{
    auto* cube = make<PCubeMapTexture>("cube");
    EXPECT_EQ(cube->getWrapS(), 2u);
    ASSERT_EQ(cube->initialise2D(2, 2, kTexelFormatU8, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(cube->getImageBlockCount(), 6u);
    EXPECT_EQ(cube->getImageData(0), nullptr);
    EXPECT_EQ(PCubeMapTexture::getFaceBlockType(6), nullptr);
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face starts with its own number, so a swap shows in the first texel.
        const uint8_t texels[4] = {static_cast<uint8_t>(face), 1, 2, 3};
        ASSERT_EQ(cube->setFaceImageData(face, texels, 0), PE_RESULT_NO_ERROR);
        EXPECT_EQ(cube->getFaceImageData(face, 0)[0], face);
    }
    EXPECT_EQ(cube->setFaceImageData(6, "x", 0), PE_RESULT_NOT_INITIALIZED);

    RenderTest::RecordingRenderInterface renderInterface;
    (void)cube->bind(renderInterface);
    EXPECT_EQ(cube->swapFaces(2, 2), PE_RESULT_NO_ERROR);
    (void)cube->bind(renderInterface);
    EXPECT_EQ(renderInterface.updates, 0);
    EXPECT_EQ(cube->swapFaces(1, 4), PE_RESULT_NO_ERROR);
    (void)cube->bind(renderInterface);
    // Each face has its own dirty bit, 32 shifted by its index: faces 1 and 4 give 64 and 512, and
    // no other bit may be set.
    EXPECT_EQ(renderInterface.lastMask, (32u << 1) | (32u << 4));
    EXPECT_EQ(cube->getFaceImageData(1, 0)[0], 4u);
    EXPECT_EQ(cube->getFaceImageData(4, 0)[0], 1u);
    cube->unbind(renderInterface);
}

} // namespace
