/*
 * Maps texel format numbers to the GL pixel format, internal format and data type their data is
 * uploaded with. There are two tables, one for textures and one for render targets, because the
 * two can need different floating-point formats on the same hardware. buildTexelFormatTables fills
 * both from the constant rows and must run before the getters give useful rows. A default row
 * stands for a format without GL support.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include <GL/gl.h>
#include <GL/glext.h>

// The vendor float formats of GL_NV_float_buffer; glext.h no longer carries them.
#ifndef GL_FLOAT_R16_NV
#define GL_FLOAT_R16_NV 0x8884
#define GL_FLOAT_R32_NV 0x8885
#define GL_FLOAT_RG16_NV 0x8886
#define GL_FLOAT_RG32_NV 0x8887
#define GL_FLOAT_RGBA16_NV 0x888A
#define GL_FLOAT_RGBA32_NV 0x888B
#endif

namespace Ruviv {

namespace {

using Row = PCoreGLTextureFormat;

// The rows both tables share; formats 18, 19, 25-30 and 34 are not here.
constexpr Row kCommonRows[] = {
    {0, GL_LUMINANCE, GL_INTENSITY, GL_UNSIGNED_BYTE, 1},
    {1, GL_LUMINANCE, GL_INTENSITY, GL_BYTE, 1},
    {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
    {3, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_BYTE, 2},
    // Sized 16-bit forms for the 16-bit formats: the unsized ones are stored with 8 bits.
    {4, GL_LUMINANCE, GL_INTENSITY16, GL_UNSIGNED_SHORT, 1},
    {5, GL_LUMINANCE, GL_INTENSITY, GL_SHORT, 1},
    {6, GL_LUMINANCE_ALPHA, GL_LUMINANCE16_ALPHA16, GL_UNSIGNED_SHORT, 2},
    {7, GL_RGBA, GL_RGB5_A1, GL_UNSIGNED_SHORT_5_5_5_1, 4},
    {8, GL_RGBA, GL_RGBA4, GL_UNSIGNED_SHORT_4_4_4_4, 4},
    {9, GL_RGB, GL_RGB5, GL_UNSIGNED_SHORT_5_6_5, 3},
    {10, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 3},
    {11, GL_RGB, GL_RGB8, GL_BYTE, 3},
    {12, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 4},
    {13, GL_RGBA, GL_RGBA8, GL_BYTE, 4},
    {14, GL_BGR, GL_RGB, GL_UNSIGNED_BYTE, 3},
    {15, GL_BGR, GL_RGB, GL_BYTE, 3},
    {16, GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {17, GL_BGRA, GL_RGBA, GL_BYTE, 4},
    {20, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT, 4},
    {21, GL_RGBA, GL_RGBA, GL_SHORT, 4},
    {22, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, 0},
    {23, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_UNSIGNED_BYTE, 0},
    {24, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE, 0},
    {31, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1},
    {32, GL_DEPTH_STENCIL_EXT, GL_DEPTH24_STENCIL8_EXT, GL_UNSIGNED_INT_24_8_EXT, 1},
    {33, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1},
};

// Floating-point formats 25-30, in order.
constexpr Row kNVFloatRows[] = {
    {25, GL_RGBA, GL_FLOAT_RGBA16_NV, GL_HALF_FLOAT_ARB, 4},
    {26, GL_RGBA, GL_FLOAT_RGBA32_NV, GL_FLOAT, 4},
    {27, GL_RED, GL_FLOAT_R16_NV, GL_HALF_FLOAT_ARB, 1},
    {28, GL_RED, GL_FLOAT_R32_NV, GL_FLOAT, 1},
    {29, GL_LUMINANCE_ALPHA, GL_FLOAT_RG16_NV, GL_HALF_FLOAT_ARB, 2},
    {30, GL_LUMINANCE_ALPHA, GL_FLOAT_RG32_NV, GL_FLOAT, 2},
};
// The 16-bit formats 25, 27 and 29 are listed with GL_FLOAT here, not a half-float type, so their
// data must be widened to 32-bit floats before upload, as uploadFilteredImage does.
constexpr Row kARBFloatRows[] = {
    {25, GL_RGBA, GL_RGBA16F_ARB, GL_FLOAT, 4},
    {26, GL_RGBA, GL_RGBA32F_ARB, GL_FLOAT, 4},
    {27, GL_LUMINANCE, GL_LUMINANCE16F_ARB, GL_FLOAT, 1},
    {28, GL_LUMINANCE, GL_LUMINANCE32F_ARB, GL_FLOAT, 1},
    {29, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA16F_ARB, GL_FLOAT, 2},
    {30, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA32F_ARB, GL_FLOAT, 2},
};
// Row i of either float table describes format 25 + i, so i = 2 is format 27. Both tables must
// keep six rows in this order, since they are indexed by position and not by texelFormat.
constexpr uint32_t kFirstFloatFormat = 25;
constexpr uint32_t kFloatFormatCount = 6;

Row textureTable[PCoreGLRenderInterface::kTexelFormatCount];
Row renderTargetTable[PCoreGLRenderInterface::kTexelFormatCount];
// Returned by reference for numbers beyond the tables, so callers get a valid row and need no null
// test.
const Row kUnsupported;

} // namespace

void PCoreGLRenderInterface::buildTexelFormatTables(bool atiTextureFloat, bool nvFloatBuffer)
{
    // Clearing first leaves formats without a row, such as 18 and 19, as default rows and lets a
    // second call start afresh.
    for (uint32_t i = 0; i < kTexelFormatCount; ++i) {
        textureTable[i] = Row{};
        renderTargetTable[i] = Row{};
    }
    // Rows are placed by their own number, so their order is free, but each number must stay below
    // kTexelFormatCount.
    for (const Row& row : kCommonRows) {
        textureTable[row.texelFormat] = row;
        renderTargetTable[row.texelFormat] = row;
    }
    // The vendor rows exist only with GL_NV_float_buffer; elsewhere the ARB rows stand in, in
    // both tables.
    for (uint32_t i = 0; i < kFloatFormatCount; ++i) {
        const bool textureARB = atiTextureFloat || !nvFloatBuffer;
        // With both flags set, textures take the ARB rows throughout, while render targets take
        // them only for the RGBA formats 25 and 26 and use the vendor rows for 27 to 30. With only
        // nvFloatBuffer both tables use vendor rows; without it both use ARB rows.
        const bool targetARB = (atiTextureFloat && i < 2) || !nvFloatBuffer;
        textureTable[kFirstFloatFormat + i] = textureARB ? kARBFloatRows[i] : kNVFloatRows[i];
        renderTargetTable[kFirstFloatFormat + i] = targetARB ? kARBFloatRows[i] : kNVFloatRows[i];
    }
}

const PCoreGLTextureFormat& PCoreGLRenderInterface::getTextureFormat(uint32_t format)
{
    return format < kTexelFormatCount ? textureTable[format] : kUnsupported;
}

const PCoreGLTextureFormat& PCoreGLRenderInterface::getRenderTargetFormat(uint32_t format)
{
    // The reference points into the table itself, so a later rebuild changes the row a caller
    // still holds.
    return format < kTexelFormatCount ? renderTargetTable[format] : kUnsupported;
}

} // namespace Ruviv
