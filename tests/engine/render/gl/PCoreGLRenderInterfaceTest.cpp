/*
 * Tests how the GL render interface starts up and ends, which context it uses, and the tables and
 * extension queries around it. The live count, the buffer binding freelist and the texel format
 * tables belong to the class, not to one object, so a test that disturbs them sets them up again
 * before it ends. The two table-driven tests run without the GL fixture, because they pass in the
 * driver flags and extension strings themselves.
 */
#include "GLTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PFreelistAllocator.h"
#include "render/gl/detail/PGLContextInfo.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PUtilityCoreGL.h"
#include "render/PTexture.h"
#include "window/GLWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

using PCoreGLRenderInterfaceTest = GLTest::GLFixture;

TEST_F(PCoreGLRenderInterfaceTest, InitialiseSetsTheDefaults)
{
    const float* colour = renderInterface->getClearColour();
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
    EXPECT_FLOAT_EQ(colour[1], 0.1f);
    EXPECT_FLOAT_EQ(colour[2], 0.8f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    EXPECT_FLOAT_EQ(renderInterface->getClearDepth(), 1.0f);
    // From here on most values are read from GL itself, so a default that is stored in the
    // interface but not handed to GL would show up.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    // Alignment 1 lets rows of any byte length be uploaded without padding. With GL's own default
    // of 4, a row of five one-byte texels would be read as 8 bytes.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    // Name 0 stands for the window's framebuffer, so any other value proves that an object was
    // generated.
    EXPECT_NE(renderInterface->getFramebufferObject(), 0u);
    // The window's viewport is the default one until a viewport is set.
    EXPECT_EQ(renderInterface->getDefaultViewport()[2], 64);
    EXPECT_EQ(renderInterface->getDefaultViewport()[3], 48);
    EXPECT_GE(PCoreGLRenderInterface::getMaxAnisotropy(), 1.0f);
    EXPECT_GT(PCoreGLRenderInterface::getPointSizeRange()[1], 0.0f);
    EXPECT_GT(PCoreGLRenderInterface::getLineWidthRange()[1], 0.0f);
}

TEST_F(PCoreGLRenderInterfaceTest, WithoutACurrentContextInitialiseFailsWithAReason)
{
    // With the fixture's context released, initialise(nullptr) has no current context to fall back
    // on.
    Platform::GLWindow::releaseCurrent();
    ASSERT_FALSE(Platform::GLWindow::hasCurrentContext());
    PCoreGLRenderInterface other;
    // The capture has to exist before the failing call, or the printed reason would be missed.
    TestSupport::PrintCapture capture;
    EXPECT_EQ(other.initialise(nullptr), PE_RESULT_NOT_INITIALIZED);
    EXPECT_NE(capture.text().find("no OpenGL context is current"), std::string::npos);
    const PWindowContext context = windowContext();
    // The same object is tried again: a failed initialise() must leave it usable, and a given
    // window context is made current by the call itself.
    EXPECT_EQ(other.initialise(&context), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(Platform::GLWindow::hasCurrentContext());
}

TEST_F(PCoreGLRenderInterfaceTest, WithANullWindowContextUsesTheCurrentOne)
{
    PCoreGLRenderInterface other;
    EXPECT_EQ(other.initialise(nullptr), PE_RESULT_NO_ERROR);
    EXPECT_NE(other.getFramebufferObject(), 0u);
    // Two interfaces that share one context still have a framebuffer object each.
    EXPECT_NE(other.getFramebufferObject(), renderInterface->getFramebufferObject());
}

TEST_F(PCoreGLRenderInterfaceTest, TheLastInterfaceTakesTheFreelistWithIt)
{
    // The count must start at 1, otherwise deleting the fixture's interface would not bring it to
    // 0.
    ASSERT_EQ(PCoreGLRenderInterface::getLiveCount(), 1u);
    ASSERT_NE(PCoreGLRenderInterface::getBufferBindingFreelist(), nullptr);
    EXPECT_STREQ(PCoreGLRenderInterface::getBufferBindingFreelist()->getName(), "PCoreGLBufferBinding");
    delete renderInterface;
    renderInterface = nullptr;
    EXPECT_EQ(PCoreGLRenderInterface::getLiveCount(), 0u);
    EXPECT_EQ(PCoreGLRenderInterface::getBufferBindingFreelist(), nullptr);
    // The constructor alone brings the freelist back, without initialise(). It also gives the
    // fixture's member a live object again.
    renderInterface = new PCoreGLRenderInterface();
    EXPECT_NE(PCoreGLRenderInterface::getBufferBindingFreelist(), nullptr);
}

struct TableCase
{
    const char* name;
    bool ati;
    bool nvFloatBuffer;
    // Internal formats of f16x4 and f16 in the texture table and in the render-target table.
    uint32_t textureF16x4, textureF16, targetF16x4, targetF16;
};

TEST(PCoreGLTexelFormatTables, FloatRowsFollowTheDriversFlags)
{
    // With NV float buffers alone, every entry takes an NV format. Once ATI is set too, three of
    // them move to the ARB formats, and just the one-channel render target keeps 0x8884. Without
    // NV the ATI flag makes no difference.
    const TableCase kCases[] = {
        {"NV float buffers, no ATI", false, true, 0x888A, 0x8884, 0x888A, 0x8884},
        {"NV float buffers and ATI", true, true, GL_RGBA16F_ARB, GL_LUMINANCE16F_ARB, GL_RGBA16F_ARB, 0x8884},
        {"ATI only", true, false, GL_RGBA16F_ARB, GL_LUMINANCE16F_ARB, GL_RGBA16F_ARB, GL_LUMINANCE16F_ARB},
        {"neither", false, false, GL_RGBA16F_ARB, GL_LUMINANCE16F_ARB, GL_RGBA16F_ARB, GL_LUMINANCE16F_ARB},
    };
    for (const TableCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PCoreGLRenderInterface::buildTexelFormatTables(c.ati, c.nvFloatBuffer);
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(kTexelFormatF16x4).internalFormat, c.textureF16x4);
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(kTexelFormatF16).internalFormat, c.textureF16);
        EXPECT_EQ(PCoreGLRenderInterface::getRenderTargetFormat(kTexelFormatF16x4).internalFormat,
                  c.targetF16x4);
        EXPECT_EQ(PCoreGLRenderInterface::getRenderTargetFormat(kTexelFormatF16).internalFormat, c.targetF16);
        // A pixelFormat of 0 is the answer for a format that cannot be used. The number 99 gets it
        // as well, so callers can test the result instead of checking the range first.
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(kTexelFormatU10x3u2).pixelFormat, 0u);
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(kTexelFormatNone).pixelFormat, 0u);
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(99).pixelFormat, 0u);
        EXPECT_EQ(PCoreGLRenderInterface::getTextureFormat(kTexelFormatU8x4).internalFormat,
                  static_cast<uint32_t>(GL_RGBA8));
    }
    // The tables are static and hold the last case's rows by now, so they are rebuilt from the
    // interface's own ATI flag for whatever runs next.
    PCoreGLRenderInterface::buildTexelFormatTables(PCoreGLRenderInterface::isATITextureFloat(), false);
}

struct TokenCase
{
    const char* extensions;
    const char* name;
    bool found;
};

TEST(PGLContextInfo, ExtensionsMatchWholeTokens)
{
    // A plain substring search would fail here: GL_EXT_texture is the start of GL_EXT_texture3D,
    // and GL_ATI_texture_float is the tail of the XGL name. In the third row the first hit is such
    // a partial one, so the search has to go on behind it. A null or empty name and a null list
    // count as not found.
    const TokenCase kCases[] = {
        {"GL_A GL_EXT_texture3D GL_B", "GL_EXT_texture3D", true},
        {"GL_EXT_texture3D", "GL_EXT_texture", false},
        {"GL_EXT_texture3D GL_EXT_texture", "GL_EXT_texture", true},
        {"XGL_ATI_texture_float", "GL_ATI_texture_float", false},
        {"GL_ATI_texture_float ", "GL_ATI_texture_float", true},
        {nullptr, "GL_A", false},
        {"GL_A", nullptr, false},
        {"GL_A", "", false},
    };
    for (const TokenCase& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << (c.extensions ? c.extensions : "(null)") << " / " << (c.name ? c.name : "(null)"));
        EXPECT_EQ(Extra::PGLContextInfo::hasToken(c.extensions, c.name), c.found);
    }
}

TEST_F(PCoreGLRenderInterfaceTest, TheUtilityAsksTheCurrentContext)
{
    // The single extension string exists in compatibility contexts; a core profile returns null
    // for it.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    EXPECT_TRUE(PUtilityCoreGL::hasExtension("GL_EXT_framebuffer_object") ||
                PUtilityCoreGL::hasExtension("GL_ARB_framebuffer_object"));
    EXPECT_FALSE(PUtilityCoreGL::hasExtension("GL_no_such_extension"));
    EXPECT_FALSE(PUtilityCoreGL::hasExtension(nullptr));
    PUtilityCoreGL utility;
    EXPECT_EQ(utility.getPriority(), 128u);
    EXPECT_STREQ(utility.getName(), "CoreGL");
    EXPECT_EQ(utility.initialise(), PE_RESULT_NO_ERROR);
    // The expected value comes from the driver's own string, so the check holds with and without
    // the extension.
    EXPECT_EQ(PCoreGLRenderInterface::isATITextureFloat(),
              Extra::PGLContextInfo::hasToken(extensions, "GL_ATI_texture_float"));
}

} // namespace
