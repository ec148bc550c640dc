/*
 * Tests drawing into textures: which textures may be attached, what attaching does to the bound
 * framebuffer, the viewport and the scissor box, and what is read back afterwards. target() makes
 * the textures, the interface attaches them or, given null, detaches them, and static helpers ask
 * GL itself for the state. The first attachment moves drawing from the window to the interface's
 * framebuffer object, and removing the last one moves it back and restores the window's viewport.
 * Each texture also has a binding for the interface, whose dirty mask shows whether it was
 * replaced as a target.
 */
#include "GLTestSupport.h"

#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;
using TextureData = PCoreGLRenderInterface::PCoreGLTextureRTTData;

class PCoreGLRenderTargetsTest : public GLTest::GLFixture
{
protected:
    // Passing false for renderTarget makes a plain texture, which is used to show that attaching
    // it is refused. The flag is set before the texture is first bound, because storage for a
    // render target is expected from that first bind on.
    PTexture* target(const char* name, uint32_t width, uint32_t height, uint32_t format,
                     bool renderTarget = true)
    {
        auto* texture = make<PTexture>(name);
        EXPECT_EQ(texture->initialise2D(width, height, format, 0), PE_RESULT_NO_ERROR);
        texture->setAutomipmap(false);
        texture->setRenderTarget(renderTarget);
        return texture;
    }
    // Both rectangles are compared with the same values, since the interface is expected to move
    // the scissor box together with the viewport.
    static void expectViewportAndScissor(GLint x, GLint y, GLint w, GLint h)
    {
        GLint viewport[4] = {};
        GLint scissor[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        const GLint want[4] = {x, y, w, h};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(viewport[i], want[i]) << "viewport " << i;
            EXPECT_EQ(scissor[i], want[i]) << "scissor " << i;
        }
    }
    static GLint boundFramebuffer()
    {
        // GL does not hand out -1 as a framebuffer name, so a failed query cannot pass for the
        // window's framebuffer 0.
        GLint name = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
        return name;
    }
};

TEST_F(PCoreGLRenderTargetsTest, AttachmentsAreChecked)
{
    PTexture* colour = target("colour", 8, 8, kTexelFormatU8x4);
    PTexture* luminance = target("luminance", 8, 8, kTexelFormatU8);
    PTexture* plain = target("plain", 8, 8, kTexelFormatU8x4, false);
    PTexture* depth = target("depth", 8, 8, kTexelFormatDepth24);
    struct Case
    {
        const char* name;
        uint32_t index;
        PTexture* texture;
        PResult result;
    } kCases[] = {
        {"index 4", 4, colour, PE_RESULT_INVALID_ARGUMENT},
        {"u8 at index 1", 1, luminance, PE_RESULT_INVALID_ARGUMENT},
        {"not a render target", 0, plain, PE_RESULT_INVALID_ARGUMENT},
        {"a depth format as colour", 0, depth, PE_RESULT_INVALID_ARGUMENT},
        {"u8x4 at index 1", 1, colour, PE_RESULT_NO_ERROR},
    };
    // The one accepted case comes last, so its texture is still attached at index 1 when
    // getColourTarget() asks for it below.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderInterface->setColourTarget(c.index, c.texture, 0, 0, 0), c.result);
    }
    EXPECT_EQ(renderInterface->setDepthStencilTarget(colour, 0, 0, 0), PE_RESULT_INVALID_ARGUMENT);
    PTexture* got = nullptr;
    // Starting at 9 shows that the call writes the face itself; a 0 set here would hide a missing
    // write.
    uint32_t face = 9, mip = 9;
    EXPECT_EQ(renderInterface->getColourTarget(4, got, face, mip), PE_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(renderInterface->getColourTarget(1, got, face, mip), PE_RESULT_NO_ERROR);
    EXPECT_EQ(got, colour);
    EXPECT_EQ(face, 0u);
    EXPECT_EQ(renderInterface->setColourTarget(1, nullptr, 0, 0, 0), PE_RESULT_NO_ERROR);
}

TEST_F(PCoreGLRenderTargetsTest, AttachAndDetachRestoreTheWindowViewport)
{
    // This rectangle differs from the default viewport and from the size of the target, so a
    // restored value cannot be mistaken for either.
    renderInterface->setViewport(3, 4, 50, 40);
    PTexture* colour = target("colour", 16, 8, kTexelFormatU8x4);
    ASSERT_EQ(renderInterface->setColourTarget(0, colour, 0, 0, 7), PE_RESULT_NO_ERROR);
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(renderInterface->getFramebufferObject()));
    // Colour target 0 is bit 0 of the mask. The depth target is bit 4, as the value 0x11 in a
    // later test shows.
    EXPECT_EQ(renderInterface->getAttachmentMask(), 1u);
    expectViewportAndScissor(0, 0, 16, 8);
    // Viewports set while rendering to a target do not replace the window's.
    renderInterface->setViewport(1, 1, 4, 4);
    ASSERT_EQ(renderInterface->setColourTarget(0, nullptr, 0, 0, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->getAttachmentMask(), 0u);
    EXPECT_EQ(boundFramebuffer(), 0);
    expectViewportAndScissor(3, 4, 50, 40);
}

TEST_F(PCoreGLRenderTargetsTest, AnIncompleteFramebufferIsReported)
{
    PTexture* colour = target("colour", 4, 4, kTexelFormatU8x4);
    // Level 1 of a single-level texture has no image: the attachment is incomplete.
    EXPECT_EQ(renderInterface->setColourTarget(0, colour, 0, 1, 0), PE_RESULT_INVALID_ARGUMENT);
    // A refused attachment leaves nothing behind: no mask bit, the window's framebuffer bound and
    // no texture stored at the index.
    EXPECT_EQ(renderInterface->getAttachmentMask(), 0u);
    EXPECT_EQ(boundFramebuffer(), 0);
    // The marker is not null, so the check below proves that the call wrote null. It is compared
    // but not dereferenced.
    PTexture* got = reinterpret_cast<PTexture*>(1);
    uint32_t face = 0, mip = 0;
    ASSERT_EQ(renderInterface->getColourTarget(0, got, face, mip), PE_RESULT_NO_ERROR);
    EXPECT_EQ(got, nullptr);
    // Level 0 of the same texture does have an image, so the attachment succeeds and the earlier
    // refusal has not spoiled the index.
    EXPECT_EQ(renderInterface->setColourTarget(0, colour, 0, 0, 0), PE_RESULT_NO_ERROR);
}

TEST_F(PCoreGLRenderTargetsTest, ReplacingATargetMarksTheOldOne)
{
    PTexture* first = target("first", 4, 4, kTexelFormatU8x4);
    PTexture* second = target("second", 4, 4, kTexelFormatU8x4);
    ASSERT_EQ(renderInterface->setColourTarget(0, first, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->findBinding(renderInterface->getId())->dirtyMask, 0u);
    // The second texture takes the place directly, without a detach in between, and that alone
    // must mark the first one.
    ASSERT_EQ(renderInterface->setColourTarget(0, second, 0, 0, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first->findBinding(renderInterface->getId())->dirtyMask, 0x20u);
    // An attached texture holds the image already: the copy changes nothing.
    ASSERT_EQ(second->findBinding(renderInterface->getId())->dirtyMask, 0u);
    EXPECT_EQ(renderInterface->copyToTexture(second, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(second->findBinding(renderInterface->getId())->dirtyMask, 0u);
    // The first texture is no longer attached. Copying to it succeeds too and leaves its mark in
    // place.
    EXPECT_EQ(renderInterface->copyToTexture(first, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first->findBinding(renderInterface->getId())->dirtyMask, 0x20u);
}

TEST_F(PCoreGLRenderTargetsTest, ColourAndDepthTargetsReadBack)
{
    PTexture* colour = target("colour", 5, 3, kTexelFormatU8x4);
    PTexture* depth = target("depth", 5, 3, kTexelFormatDepth24);
    ASSERT_EQ(renderInterface->setColourTarget(0, colour, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(renderInterface->setDepthStencilTarget(depth, 0, 0, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->getAttachmentMask(), 0x11u);
    // glClear() obeys the scissor test, so it is switched off to fill all 15 pixels whatever box
    // the attachment left.
    glDisable(GL_SCISSOR_TEST);
    // Red and blue are equal, so the expected bytes are the same whichever of the two comes first
    // in memory.
    glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0x5A);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The left two columns get depth 0.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 2, 3);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);

    // The picture takes 5 * 3 * 4 = 60 bytes. The extra byte of 0xEE stands guard and must survive
    // the read.
    std::vector<uint8_t> pixels(5 * 3 * 4 + 1, 0xEE);
    ASSERT_EQ(renderInterface->getReadPixelsSize(nullptr), 60u);
    // One byte too few has to be refused rather than filled in part.
    EXPECT_EQ(renderInterface->readPixels(pixels.data(), 59), PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(renderInterface->readPixels(pixels.data(), 60), PE_RESULT_NO_ERROR);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(pixels[4 * i], 255);
        EXPECT_EQ(pixels[4 * i + 1], 0);
        EXPECT_EQ(pixels[4 * i + 2], 255);
        EXPECT_EQ(pixels[4 * i + 3], 0);
    }
    EXPECT_EQ(pixels[60], 0xEE);

    std::vector<uint32_t> depthStencil(15, 0xEEEEEEEEu);
    // The size is given in bytes, 15 values of 4 bytes each, not in elements.
    ASSERT_EQ(renderInterface->readTargetPixels(depthStencil.data(), 60, depth), PE_RESULT_NO_ERROR);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Depth fills the upper 24 bits and stencil the lower 8: the two left columns read
            // 0x0000005A, the others 0xFFFFFF5A.
            const uint32_t want = (x < 2 ? 0u : 0xFFFFFFu) << 8 | 0x5Au;
            EXPECT_EQ(depthStencil[y * 5 + x], want) << x << "," << y;
        }
    }
    // Removing the depth target leaves the colour target attached, so the mask falls from 0x11 to
    // 1.
    ASSERT_EQ(renderInterface->setDepthStencilTarget(nullptr, 0, 0, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->getAttachmentMask(), 1u);
}

TEST_F(PCoreGLRenderTargetsTest, TheWindowReadsAsPaddedRGBRows)
{
    renderInterface->setViewport(0, 0, 101, 7);
    uint32_t width = 0, height = 0, pitch = 0;
    // With no target attached, the size follows the viewport just set. A row of 101 RGB pixels has
    // 303 bytes and is padded to 304.
    ASSERT_EQ(renderInterface->getFramebufferSize(width, height, pitch), PE_RESULT_NO_ERROR);
    EXPECT_EQ(width, 101u);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(pitch, 304u);
    renderInterface->setViewport(0, 0, 5, 2);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    // Five pixels make 15 bytes, padded to 16, so two rows need 32 bytes; the byte after them is
    // the guard.
    std::vector<uint8_t> pixels(2 * 16 + 1, 0xEE);
    EXPECT_EQ(renderInterface->readPixels(pixels.data(), 31), PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(renderInterface->readPixels(pixels.data(), 32), PE_RESULT_NO_ERROR);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 5; ++x) {
            // Rows start 16 bytes apart, not 15. The blue of the last pixel in row 1 is byte 16 +
            // 12 + 2 = 30, and byte 31 is padding.
            EXPECT_EQ(pixels[row * 16 + 3 * x + 2], 255);
            EXPECT_EQ(pixels[row * 16 + 3 * x], 0);
        }
    }
    EXPECT_EQ(pixels[32], 0xEE);
}

TEST_F(PCoreGLRenderTargetsTest, OneChannelFloatTargetsBecomeRectangles)
{
    PTexture* texture = target("f32", 8, 8, kTexelFormatF32);
    auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
    ASSERT_NE(data, nullptr);
    // Render-target storage is allocated at the first update already.
    EXPECT_EQ(data->target, static_cast<uint32_t>(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_TRUE(data->storageAllocated);
    const uint32_t name = data->textureName;
    (void)renderInterface->setColourTarget(0, texture, 0, 0, 0);
    // Attaching must keep the texture object that bind() made, with the same name and target,
    // whatever the attachment itself returned.
    EXPECT_EQ(data->textureName, name);
    EXPECT_EQ(data->target, static_cast<uint32_t>(GL_TEXTURE_RECTANGLE_ARB));
}

} // namespace
