/*
 * Checks how engine textures become GL textures: their texels, target, sampler state, region locks
 * and cube faces. Most tests fill a texture's image data or set its options, call bind to get the
 * GL name and target, then query GL and compare. For compressed formats the expected image comes
 * from a small software decoder, and fillLevel supplies blocks that this decoder and GL should
 * agree on to the byte. Image data and settings must be in place before bind, because the tests
 * look at the GL object straight afterwards.
 */
#include "GLTestSupport.h"

#include "base/PHalf.h"
#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;
using TextureData = PCoreGLRenderInterface::PCoreGLTextureRTTData;

// Texels of a 4x4 DXT block as RGBA bytes: the standard S3TC block decode with integer
// division, which is exact for the colours and alpha codes the fixtures use.
void expand565(uint16_t c, int rgb[3])
{
    // Repeating the top bits at the bottom stretches each field to the full byte range: red 31
    // gives 248 | 7 = 255, and green 32 gives 128 | 2 = 130.
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// Decodes an 8-byte colour block: two little-endian 565 end points, then sixteen 2-bit indices. It
// writes all four channels, alpha included, so for DXT5 it has to run before decodeAlphaBlock.
void decodeColourBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4])
{
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    int colours[4][4];
    expand565(c0, colours[0]);
    expand565(c1, colours[1]);
    colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
    for (int k = 0; k < 3; ++k) {
        // In DXT1 the order of the end points picks the mode; in DXT5 the colours are always four.
        // With 0xF800 and 0 the blends of red are 510 / 3 = 170 and 255 / 3 = 85. With 0 and
        // 0x0400 the third colour is half of green 130, which is 65, and the fourth is black.
        if (!dxt1 || c0 > c1) {
            colours[2][k] = (2 * colours[0][k] + colours[1][k]) / 3;
            colours[3][k] = (colours[0][k] + 2 * colours[1][k]) / 3;
        } else {
            colours[2][k] = (colours[0][k] + colours[1][k]) / 2;
            colours[3][k] = 0;
        }
    }
    // Only the fourth colour of DXT1's three-colour mode is transparent; the other entries keep
    // 255.
    if (dxt1 && c0 <= c1) {
        colours[3][3] = 0;
    }
    // The last byte is widened before the shift because a value such as 0xB1 moved up by 24 would
    // not fit a signed int. Texel 0 uses the lowest two bits, so a first byte of 0xE4 gives the
    // first row indices 0, 1, 2, 3.
    const uint32_t bits = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
    for (int t = 0; t < 16; ++t) {
        const int index = (bits >> (2 * t)) & 3;
        for (int k = 0; k < 4; ++k) {
            out[t][k] = static_cast<uint8_t>(colours[index][k]);
        }
    }
}

// Sets only the alpha of each texel, replacing the 255 left by decodeColourBlock and keeping its
// colours.
void decodeAlphaBlock(const uint8_t* block, uint8_t out[16][4])
{
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    for (int i = 2; i < 8; ++i) {
        // The order of the end points picks the mode here too. For 200 and 40 there are six
        // blends, the first (6 * 200 + 40) / 7 = 177. For 40 and 200 there are four, the first (4
        // * 40 + 200) / 5 = 72, and codes 6 and 7 mean 0 and 255.
        if (a0 > a1) {
            alphas[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
        } else {
            alphas[i] = i < 6 ? ((6 - i) * a0 + (i - 1) * a1) / 5 : (i == 6 ? 0 : 255);
        }
    }
    // Sixteen 3-bit codes take 48 bits, so the six bytes are joined in a 64-bit value, lowest byte
    // first. Some codes straddle two bytes, which is why they are not read byte by byte.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    }
    for (int t = 0; t < 16; ++t) {
        out[t][3] = static_cast<uint8_t>(alphas[(bits >> (3 * t)) & 7]);
    }
}

// The RGBA image of a DXT level of w x h texels.
std::vector<uint8_t> decodeDXT(const uint8_t* data, uint32_t w, uint32_t h, bool dxt5)
{
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
    // Rounds up, as a partly covered block is still stored whole: a width of 6 needs two blocks,
    // and a 1x1 level still needs one.
    const uint32_t blocksWide = (w + 3) / 4;
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = data + (by * blocksWide + bx) * blockBytes;
            uint8_t texels[16][4];
            // A DXT5 block is 16 bytes, with alpha in the first eight and colour in the last
            // eight; a DXT1 block is the colour part alone.
            decodeColourBlock(dxt5 ? block + 8 : block, !dxt5, texels);
            if (dxt5) {
                decodeAlphaBlock(block, texels);
            }
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                // Drops the texels of an edge block that lie outside the level. In a 6x6 level the
                // second block covers columns 4 to 7, and only 4 and 5 are kept.
                if (x < w && y < h) {
                    std::memcpy(&image[(static_cast<size_t>(y) * w + x) * 4], texels[t], 4);
                }
            }
        }
    }
    return image;
}

// Fixture bytes for a level: DXT blocks from a small set of exactly decodable ones.
void fillLevel(uint8_t* data, size_t bytes, uint32_t format, uint32_t seed)
{
    if (format == kTexelFormatDxt1 || format == kTexelFormatDxt5) {
        // Red/black and black/green (three-colour mode, transparent texels) colour blocks.
        const uint8_t colour[2][8] = {{0x00, 0xF8, 0x00, 0x00, 0xE4, 0x1B, 0x4E, 0xB1},
                                      {0x00, 0x00, 0x00, 0x04, 0x1B, 0xE4, 0xB1, 0x4E}};
        // Alpha blocks in both modes that use only the codes every decoder gives exactly (the two
        // end points, and 0 and 255 of the six-alpha mode); decoders round interpolated alphas
        // differently.
        uint8_t alpha[2][8] = {{200, 40}, {40, 200}};
        // Row 0 belongs to 200, 40 and uses the end points only. Row 1 belongs to 40, 200, where
        // codes 0, 1, 6 and 7 give 40, 200, 0 and 255.
        const int codes[2][4] = {{0, 1, 1, 0}, {0, 1, 6, 7}};
        for (int pick = 0; pick < 2; ++pick) {
            uint64_t bits = 0;
            for (int t = 0; t < 16; ++t) {
                // Adding t / 4 shifts the sequence by one in each row, so rows differ. The second
                // block's alphas start 40, 200, 0, 255 and its next row reads 200, 0, 255, 40.
                bits |= static_cast<uint64_t>(codes[pick][(t + t / 4) % 4]) << (3 * t);
            }
            for (int i = 0; i < 6; ++i) {
                alpha[pick][2 + i] = static_cast<uint8_t>(bits >> (8 * i));
            }
        }
        const size_t blockBytes = format == kTexelFormatDxt5 ? 16 : 8;
        for (size_t b = 0; b * blockBytes < bytes; ++b) {
            // Neighbouring blocks alternate, and so do the first blocks of successive levels,
            // since the tests pass the level as seed. A swapped block or level therefore changes
            // the image.
            const size_t pick = (b + seed) % 2;
            if (format == kTexelFormatDxt5) {
                std::memcpy(data + b * 16, alpha[pick], 8);
                // DXT5 takes the red block every time, as its blends divide evenly to 170 and 85.
                // The green block would be read in four-colour mode here, where 130 / 3 leaves a
                // remainder that decoders may round differently.
                std::memcpy(data + b * 16 + 8, colour[0], 8);
            } else {
                std::memcpy(data + b * 8, colour[pick], 8);
            }
        }
        return;
    }
    if (format == kTexelFormatF16) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            // For the 3x2 case the six values run from 0x3C00 to 0x41AF, all finite halves, so
            // none turns into a NaN or infinity when widened.
            const uint16_t half = static_cast<uint16_t>(0x3C00 + 0x0123 * (i / 2 + seed));
            std::memcpy(data + i, &half, 2);
        }
        return;
    }
    if (format == kTexelFormatF32) {
        for (size_t i = 0; i + 3 < bytes; i += 4) {
            // The six texels of the 3x2 case run from -1.7 to about -0.2, so an upload that
            // clamped to the range 0 to 1 would be noticed.
            const float value = 0.3f * static_cast<float>(i / 4 + seed) - 1.7f;
            std::memcpy(data + i, &value, 4);
        }
        return;
    }
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<uint8_t>(i * 37 + seed * 11 + 5);
    }
}

struct UploadCase
{
    const char* name;
    uint32_t format;
    // `mips` is the index of the last level, not a count: 2 means levels 0, 1 and 2.
    uint32_t width, height, mips;
    // How the test reads a level back with glGetTexImage.
    GLenum readFormat, readType;
    // Used for formats whose bytes come back as they went in; DXT and F16 levels get their
    // expected size in other ways.
    uint32_t readBytesPerTexel;
};

class PCoreGLTexturesTest : public GLTest::GLFixture
{
protected:
    // The expected read-back of a level, from its uploaded bytes.
    std::vector<uint8_t> expected(const UploadCase& c, const uint8_t* level, uint32_t w, uint32_t h)
    {
        const size_t texels = static_cast<size_t>(w) * h;
        if (c.format == kTexelFormatDxt1 || c.format == kTexelFormatDxt5) {
            return decodeDXT(level, w, h, c.format == kTexelFormatDxt5);
        }
        if (c.format == kTexelFormatF16) {
            std::vector<uint8_t> floats(texels * 4);
            for (size_t i = 0; i < texels; ++i) {
                uint16_t half = 0;
                std::memcpy(&half, level + 2 * i, 2);
                // Halves are read back as GL_FLOAT, so each one is widened to four bytes before
                // the comparison.
                const float value = halfToFloat(half);
                std::memcpy(&floats[4 * i], &value, 4);
            }
            return floats;
        }
        return std::vector<uint8_t>(level, level + texels * c.readBytesPerTexel);
    }
};

TEST_F(PCoreGLTexturesTest, EveryFormatReadsBackExactly)
{
    const UploadCase kCases[] = {
        {"u8x4 with mips", kTexelFormatU8x4, 5, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {"u8x3 odd width", kTexelFormatU8x3, 5, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {"u8 odd width", kTexelFormatU8, 3, 3, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {"u16", kTexelFormatU16, 3, 2, 0, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2},
        {"u16x4", kTexelFormatU16x4, 3, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, 8},
        {"f16", kTexelFormatF16, 3, 2, 0, GL_LUMINANCE, GL_FLOAT, 4},
        {"f32", kTexelFormatF32, 3, 2, 0, GL_LUMINANCE, GL_FLOAT, 4},
        {"dxt1 6x6 with mips", kTexelFormatDxt1, 6, 6, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {"dxt5 8x8", kTexelFormatDxt5, 8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    };
    // Rows are compared without padding. A U8x3 row of five texels is 15 bytes, which GL's default
    // pack alignment of four would stretch to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const UploadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* texture = make<PTexture>(c.name);
        ASSERT_EQ(texture->initialise2D(c.width, c.height, c.format, c.mips), PE_RESULT_NO_ERROR);
        // With automatic mipmaps on, GL would build the lower levels from level 0 and the
        // separately filled ones could not be checked.
        texture->setAutomipmap(false);
        for (uint32_t level = 0; level <= c.mips; ++level) {
            const uint64_t offset = texture->getLevelOffset(level);
            // The size of a level is the distance to the next offset, so getLevelOffset is also
            // asked for one level past the last.
            fillLevel(texture->getImageData(level), texture->getLevelOffset(level + 1) - offset, c.format,
                      level);
        }
        auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->textureName, 0u);
        glBindTexture(data->target, data->textureName);
        uint32_t w = c.width, h = c.height;
        for (uint32_t level = 0; level <= c.mips; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level);
            GLint storedWidth = 0;
            glGetTexLevelParameteriv(data->target, static_cast<GLint>(level), GL_TEXTURE_WIDTH, &storedWidth);
            EXPECT_EQ(storedWidth, static_cast<GLint>(w));
            const std::vector<uint8_t> want = expected(c, texture->getImageData(level), w, h);
            // The 16 extra bytes act as a guard: if GL writes more than the expected size, the
            // first of them no longer holds 0xEE.
            std::vector<uint8_t> got(want.size() + 16, 0xEE);
            glGetTexImage(data->target, static_cast<GLint>(level), c.readFormat, c.readType, got.data());
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            for (size_t i = 0; i < want.size(); ++i) {
                if (got[i] != want[i]) {
                    ADD_FAILURE() << "byte " << i << " got " << int(got[i]) << " want " << int(want[i]);
                    // One report per level is enough; a wrong layout would otherwise print a
                    // failure for nearly each byte.
                    break;
                }
            }
            EXPECT_EQ(got[want.size()], 0xEE) << "read past the level";
            // Each level halves the size, rounding down but not below one, so 5x3 goes to 2x1 and
            // then 1x1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        glBindTexture(data->target, 0);
    }
}

TEST_F(PCoreGLTexturesTest, FloatTexturesTakeTheRectangleTargetWithoutATIFloats)
{
    // The flag and the format tables are static and shared with other tests, so the current
    // setting is remembered and put back after the loop.
    const bool ati = PCoreGLRenderInterface::isATITextureFloat();
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "ATI float textures" : "no ATI float textures");
        PCoreGLRenderInterface::setATITextureFloat(flag);
        // The tables depend on the flag, so they are rebuilt after it changes and before the
        // texture is initialised.
        PCoreGLRenderInterface::buildTexelFormatTables(flag, false);
        auto* texture = make<PTexture>(flag ? "ati" : "plain");
        ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatF32, 0), PE_RESULT_NO_ERROR);
        // Asks for wrap mode 1, which is GL_REPEAT for ordinary textures, so finding GL_CLAMP
        // below proves that the request was overridden.
        texture->setWrapS(1);
        auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
        ASSERT_NE(data, nullptr);
        GLint value = 0;
        if (!flag) {
            EXPECT_EQ(data->target, static_cast<uint32_t>(GL_TEXTURE_RECTANGLE_ARB));
        } else {
            EXPECT_EQ(data->target, static_cast<uint32_t>(GL_TEXTURE_2D));
        }
        glBindTexture(data->target, data->textureName);
        // 32-bit float textures sample nearest and clamp in either case.
        glGetTexParameteriv(data->target, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_NEAREST);
        glGetTexParameteriv(data->target, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP);
        glBindTexture(data->target, 0);
    }
    PCoreGLRenderInterface::setATITextureFloat(ati);
    PCoreGLRenderInterface::buildTexelFormatTables(ati, false);
}

// Pairs the engine's numeric sampler codes with the GL constants they must turn into. The S and T
// wrap modes are separate, so the first case can show that they are not mixed up.
struct SettingsCase
{
    const char* name;
    uint32_t minFilter, magFilter, wrapS, wrapT;
    GLint glMin, glMag, glWrapS, glWrapT;
};

TEST_F(PCoreGLTexturesTest, SamplerSettingsTranslate)
{
    const SettingsCase kCases[] = {
        {"nearest, clamp", 0, 0, 0, 2, GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_CLAMP_TO_EDGE},
        {"trilinear, repeat", 5, 1, 1, 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT},
        {"mip nearest, border", 2, 1, 3, 3, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_BORDER,
         GL_CLAMP_TO_BORDER},
    };
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* texture = make<PTexture>(c.name);
        ASSERT_EQ(texture->initialise2D(8, 8, kTexelFormatU8x4, 3), PE_RESULT_NO_ERROR);
        texture->setMinFilter(c.minFilter);
        texture->setMagFilter(c.magFilter);
        texture->setWrapS(c.wrapS);
        texture->setWrapT(c.wrapT);
        // The lowest and highest bytes are both 0xFF, so red and alpha come out as 1.0 whichever
        // end holds red. The check therefore does not settle the byte order.
        texture->setBorderColor(0xFF0000FFu);
        // The read-back must equal the renderer's maximum rather than 64, so this covers the
        // clamping of a request that is too large.
        texture->setMaxAnisotropy(64.0f);
        auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
        ASSERT_NE(data, nullptr);
        glBindTexture(GL_TEXTURE_2D, data->textureName);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, c.glMin);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, c.glMag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, c.glWrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, c.glWrapT);
        // Automipmap (the default) generates the levels from level 0.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &value);
        EXPECT_EQ(value, 1);
        GLfloat border[4] = {};
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        // The border colour is compared only in the case that wraps to the border.
        if (c.wrapS == 3) {
            EXPECT_FLOAT_EQ(border[0], 1.0f);
            EXPECT_FLOAT_EQ(border[3], 1.0f);
        }
        GLfloat anisotropy = 0.0f;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_FLOAT_EQ(anisotropy, PCoreGLRenderInterface::getMaxAnisotropy());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

TEST_F(PCoreGLTexturesTest, LocksWriteRegionsThroughAPixelBuffer)
{
    auto* texture = make<PTexture>("locked");
    ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
    texture->setAutomipmap(false);
    std::memset(texture->getImageData(0), 0, 64);
    PTextureLockRegion outside;
    // Starting at column 2, three columns would end at 5 in a texture 4 wide, so the lock must
    // return null.
    outside.x = 2;
    outside.width = 3;
    outside.height = 1;
    EXPECT_EQ(renderInterface->lockTextureRegion(texture, outside, 0), nullptr);

    PTextureLockRegion region;
    region.x = 1;
    region.y = 2;
    region.width = 2;
    region.height = 1;
    auto* pixels = static_cast<uint8_t*>(renderInterface->lockTextureRegion(texture, region, 0));
    ASSERT_NE(pixels, nullptr);
    // The lock fills in rowPitch for the region, not the texture: two texels of four bytes are 8,
    // where a full row would be 16.
    EXPECT_EQ(region.rowPitch, 8u);
    std::memset(pixels, 0xAB, 8);
    // With flag 2 the region is uploaded and the pixel buffer stays allocated; the unlock with
    // flag 1 further down drops the data and releases the buffer.
    renderInterface->unlockTextureRegion(texture, region, 2);
    auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
    EXPECT_NE(data->pixelBuffer, 0u) << "kept for the next lock";
    uint8_t texels[64] = {};
    glBindTexture(GL_TEXTURE_2D, data->textureName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Only texels (1,2) and (2,2) were locked, bytes 36 to 43 of the image, so the rest
            // must still hold the zeros set at the start.
            const bool inRegion = y == 2 && (x == 1 || x == 2);
            EXPECT_EQ(texels[(y * 4 + x) * 4], inRegion ? 0xAB : 0) << x << "," << y;
        }
    }
    // A discarding unlock uploads nothing but still frees the buffer.
    pixels = static_cast<uint8_t*>(renderInterface->lockTextureDefault(texture));
    ASSERT_NE(pixels, nullptr);
    std::memset(pixels, 0xCD, 64);
    renderInterface->unlockTextureDefault(texture, 1);
    // `data` was fetched before this lock, and the test relies on it still pointing at the live
    // record once the buffer has been released.
    EXPECT_EQ(data->pixelBuffer, 0u);
    glBindTexture(GL_TEXTURE_2D, data->textureName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Texel (0,0) was outside the first region, so it reads 0 unless the discarded 0xCD bytes were
    // uploaded after all.
    EXPECT_EQ(texels[0], 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(PCoreGLTexturesTest, CubeMapsUploadEveryFace)
{
    auto* cube = make<PCubeMapTexture>("cube");
    ASSERT_EQ(cube->initialise2D(2, 2, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
    cube->setAutomipmap(false);
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face gets its own value, 10 to 15, over its 16 bytes (2 x 2 texels of four), so
        // faces uploaded in the wrong order are caught.
        std::memset(cube->getFaceImageData(face, 0), static_cast<int>(10 + face), 16);
    }
    auto* data = static_cast<TextureData*>(cube->bind(*renderInterface));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    glBindTexture(GL_TEXTURE_CUBE_MAP, data->textureName);
    for (uint32_t face = 0; face < 6; ++face) {
        uint8_t texels[16] = {};
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Looks at the last byte of the face, which a truncated upload would leave unset.
        EXPECT_EQ(texels[15], 10 + face) << face;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

} // namespace
