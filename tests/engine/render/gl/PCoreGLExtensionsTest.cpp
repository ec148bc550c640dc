#include "GLTestSupport.h"

#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Ruviv;

// Names the resolver pretends the driver lacks, all forms of a function alike.
const char* hiddenPrefix = nullptr;

void* resolveWithout(const char* name)
{
    if (hiddenPrefix != nullptr && std::strncmp(name, hiddenPrefix, std::strlen(hiddenPrefix)) == 0) {
        return nullptr;
    }
    return PCoreGLExtensions::getProcAddress(name);
}

class PCoreGLExtensionsTest : public GLTest::GLFixture
{
protected:
    void loadWithout(const char* prefix)
    {
        hiddenPrefix = prefix;
        (void)PCoreGLExtensions::load(&resolveWithout);
        hiddenPrefix = nullptr;
    }
};

TEST_F(PCoreGLExtensionsTest, MesaOffersEverythingTheBackEndNeeds)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    EXPECT_TRUE(gl.framebufferObjects);
    EXPECT_NE(gl.glBindBuffer, nullptr);
    EXPECT_NE(gl.glMapBuffer, nullptr);
    EXPECT_NE(gl.glCompressedTexImage2D, nullptr);
    EXPECT_NE(gl.glDrawBuffersARB, nullptr);
    EXPECT_NE(gl.glTexImage3D, nullptr);
    // Primitive restart: the vendor form where there is one, the 3.1 core function elsewhere.
    EXPECT_NE(gl.glPrimitiveRestartIndexNV, nullptr);
}

TEST_F(PCoreGLExtensionsTest, ARemovedPrimitiveRestartFallsBackToTheCoreFunction)
{
    loadWithout("glPrimitiveRestartIndexNV");
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    ASSERT_NE(gl.glPrimitiveRestartIndexNV, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(gl.glPrimitiveRestartIndexNV),
              PCoreGLExtensions::getProcAddress("glPrimitiveRestartIndex"));
    gl.glPrimitiveRestartIndexNV(0xFFFFu);
    GLint index = 0;
    glGetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &index);
    EXPECT_EQ(index, 0xFFFF);
}

TEST_F(PCoreGLExtensionsTest, WithoutSeparateBlendFactorsAlphaTakesTheColourFactors)
{
    loadWithout("glBlendFuncSeparate");
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    ASSERT_NE(gl.glBlendFuncSeparate, nullptr);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(PCoreGLExtensionsTest, WithoutSeparateBlendEquationsOnlyEqualOnesTakeEffect)
{
    loadWithout("glBlendEquationSeparate");
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    GLint value = 0;
    gl.glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    EXPECT_EQ(value, GL_FUNC_SUBTRACT);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    EXPECT_EQ(value, GL_FUNC_SUBTRACT);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
    EXPECT_EQ(value, GL_FUNC_SUBTRACT);
}

TEST_F(PCoreGLExtensionsTest, WithoutOneFramebufferFunctionRenderTargetsAreUnsupported)
{
    loadWithout("glCheckFramebufferStatus");
    EXPECT_FALSE(PCoreGLExtensions::get().framebufferObjects);
    auto* texture = make<PTexture>("target");
    ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
    texture->setRenderTarget(true);
    EXPECT_EQ(renderInterface->setColourTarget(0, texture, 0, 0, 0), PE_RESULT_UNSUPPORTED);
    EXPECT_EQ(renderInterface->setDepthStencilTarget(texture, 0, 0, 0), PE_RESULT_UNSUPPORTED);
    // The copy goes through glCopyTexImage2D instead and gives the texture the window's pixels.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(renderInterface->copyToTexture(texture, 0), PE_RESULT_NO_ERROR);
    renderInterface->bindTexture(texture);
    uint8_t texels[4 * 4 * 4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[1], 0);
    EXPECT_EQ(texels[4 * 4 * 4 - 4], 255);
}

TEST_F(PCoreGLExtensionsTest, WithoutBufferObjectsObjectsGetNoDeviceData)
{
    loadWithout("glMapBuffer");
    EXPECT_EQ(renderInterface->createDynamicBuffers(1024, 0, 0), PE_RESULT_NO_ERROR);
    void* vertices = reinterpret_cast<void*>(1);
    uint16_t* indices16 = nullptr;
    uint32_t* indices32 = nullptr;
    renderInterface->mapDynamicBuffers(0, &vertices, &indices16, &indices32);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(renderInterface->unmapDynamicBuffers(0), PE_RESULT_NOT_INITIALIZED);
    loadWithout("glGenBuffers");
    EXPECT_EQ(renderInterface->createDynamicBuffers(1024, 0, 0), PE_RESULT_NOT_INITIALIZED);
}

} // namespace
