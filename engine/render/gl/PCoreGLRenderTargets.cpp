/*
 * Renders into textures through one framebuffer object and reads pixels back. setTarget does the
 * work for colour and depth/stencil targets: it creates storage on first use, attaches the
 * texture, checks completeness and undoes the change on failure. The attachments array remembers
 * what sits in each slot and attachmentMask has a bit for each one in use. A mask of 0 means the
 * window is the target, so the framebuffer object is bound with the first attachment and the
 * window comes back with the last removal. Copying and reading use the same records.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "render/gl/PCoreGLExtensions.h"
#include "render/PTexture.h"
#include "window/GLWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>

namespace Ruviv {

namespace {

bool isFloatType(uint32_t type)
{
    return type == GL_FLOAT || type == GL_HALF_FLOAT_ARB;
}

// GL numbers the cube faces consecutively as +X, -X, +Y, -Y, +Z, -Z, so face 3 gives the negative
// Y target. The face must be 0 to 5 for a cube map and is ignored for other targets.
uint32_t faceTarget(uint32_t target, uint32_t face)
{
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

// Bytes per pixel glReadPixels writes for a pixel format and type (packed types count whole).
uint32_t readPixelBytes(uint32_t format, uint32_t type)
{
    // Formats not listed below, such as depth, alpha or luminance, count as one component.
    uint32_t components = 1;
    switch (format) {
    case GL_LUMINANCE_ALPHA:
        components = 2;
        break;
    case GL_RGB:
    case GL_BGR:
        components = 3;
        break;
    case GL_RGBA:
    case GL_BGRA:
        components = 4;
        break;
    default:
        break;
    }
    // GL_RGB with unsigned bytes gives 3 bytes, and GL_RGBA with half floats gives 2 * 4 = 8.
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return components;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT_ARB:
        return 2 * components;
    // A packed type holds the whole pixel in one value, so the component count must not multiply
    // it.
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_6_5:
        return 2;
    case GL_UNSIGNED_INT_24_8_EXT:
        return 4;
    // What remains is taken as 32 bits per component: GL_RGBA with GL_FLOAT gives 16 bytes.
    default:
        return 4 * components;
    }
}

// The type a target is read back with: half floats for the half-float formats.
uint32_t readTypeOf(uint32_t format, const PCoreGLTextureFormat& row)
{
    return format == 25 || format == 27 || format == 29 ? GL_HALF_FLOAT_ARB : row.dataType;
}

} // namespace

// Returns the target the storage was really made for, which can differ from the one asked for, and
// may replace textureName. The caller must keep both, as setTarget does, or later binds would use
// the wrong target. The unnamed bool has no effect.
uint32_t PCoreGLRenderInterface::allocateRenderTargetStorage(uint32_t& textureName, uint32_t width,
                                                             uint32_t height, uint32_t target,
                                                             const PCoreGLTextureFormat& row, bool,
                                                             uint32_t mipLevels)
{
    if (target != GL_TEXTURE_CUBE_MAP && row.pixelFormat != 0 && isFloatType(row.dataType) &&
        row.components < 4) {
        target = GL_TEXTURE_RECTANGLE_ARB;
        // A texture name is tied to the target it was first bound to, so moving to a rectangle
        // texture needs a fresh name.
        glDeleteTextures(1, &textureName);
        glGenTextures(1, &textureName);
    }
    glBindTexture(target, textureName);
    const auto internal = static_cast<GLint>(row.internalFormat);
    if (target != GL_TEXTURE_CUBE_MAP) {
        uint32_t w = width;
        uint32_t h = height;
        // Rectangle textures have no mip levels, so only level 0 is made for them.
        const uint32_t levels = target == GL_TEXTURE_RECTANGLE_ARB ? 0 : mipLevels;
        // mipLevels counts the levels below the base, hence the inclusive end: 256 by 64 with a
        // value of 3 makes 256x64, 128x32, 64x16 and 32x8.
        for (uint32_t level = 0; level <= levels; ++level) {
            // The null pointer reserves storage without filling it; the contents are undefined
            // until something is rendered or copied in.
            glTexImage2D(target, static_cast<GLint>(level), internal, static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, row.pixelFormat, row.dataType, nullptr);
            // Each side stops at 1, since a halved 1 would be 0: 4 by 1 is followed by 2 by 1 and
            // then 1 by 1.
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    } else {
        // Storage for a cube map is given face by face, because glTexImage2D does not take the
        // cube target itself.
        for (uint32_t face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), 0, row.pixelFormat, row.dataType, nullptr);
        }
    }
    // Render targets are sampled as they are rendered: without these, a single-level target would
    // be incomplete under the default mipmapping filter (and framebuffer completeness asks for it).
    if (mipLevels == 0 || target == GL_TEXTURE_RECTANGLE_ARB) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(target, 0);
    return target;
}

void PCoreGLRenderInterface::setDrawBuffers(uint32_t mask)
{
    // Only depth/stencil is attached. Naming a colour attachment that is not there would make the
    // framebuffer incomplete, so both drawing and reading of colour are turned off.
    if ((mask & 15u) == 0 && mask != 0) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        return;
    }
    GLenum list[4];
    GLsizei count = 0;
    // A mask of 0 falls back to the first attachment, so the list has at least one entry and
    // list[0] below is valid. A mask of 5 gives attachments 0 and 2.
    if ((mask & 1u) != 0 || mask == 0) {
        list[count++] = GL_COLOR_ATTACHMENT0_EXT;
    }
    for (uint32_t i = 1; i < 4; ++i) {
        if ((mask & (1u << i)) != 0) {
            list[count++] = GL_COLOR_ATTACHMENT0_EXT + i;
        }
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glDrawBuffersARB != nullptr) {
        gl.glDrawBuffersARB(count, list);
    } else {
        // Without the multiple-buffer entry point, just the lowest selected attachment is drawn
        // to.
        glDrawBuffer(list[0]);
    }
    // Reads and copies take their pixels from the lowest selected attachment.
    glReadBuffer(list[0]);
}

void PCoreGLRenderInterface::restoreDefaultFramebuffer()
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.framebufferObjects) {
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    } else if (window != nullptr) {
        // Without framebuffer objects, going back to the window means making its context current.
        // The error text and the result are dropped, as this function has no way to report them.
        std::string ignored;
        (void)Platform::GLWindow::makeContextCurrent(window, glContext, ignored);
    }
    // The window's own buffers: the draw and read buffers the framebuffer object had are gone.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // setTarget sets the viewport and scissor to the texture's size, so the window's own rectangle
    // has to be put back here.
    glViewport(defaultViewport[0], defaultViewport[1], defaultViewport[2], defaultViewport[3]);
    glScissor(defaultViewport[0], defaultViewport[1], defaultViewport[2], defaultViewport[3]);
}

// Works on the framebuffer bound at the time, so the framebuffer object must be bound first. A
// name of 0 detaches whatever is at the point.
void PCoreGLRenderInterface::attach(uint32_t attachmentPoint, uint32_t target, uint32_t name,
                                    uint32_t mipLevel)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (attachmentPoint == GL_DEPTH_ATTACHMENT_EXT) {
        gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, target, name,
                                     static_cast<GLint>(mipLevel));
        // The same texture supplies stencil as well as depth, so the two points are always
        // attached and detached together.
        gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, target, name,
                                     static_cast<GLint>(mipLevel));
    } else {
        gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachmentPoint, target, name,
                                     static_cast<GLint>(mipLevel));
    }
}

// One operation for the four colour attachments (index 0-3) and the depth/stencil one (index 4).
PResult PCoreGLRenderInterface::setTarget(uint32_t index, PTexture* texture, uint32_t face, uint32_t mipLevel,
                                          uint32_t value)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    const bool depth = index == kDepthStencilAttachment;
    const uint32_t bit = depth ? kDepthStencilBit : 1u << index;
    const uint32_t attachmentPoint = depth ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT + index;
    PTargetAttachment& record = attachments[index];
    // Setting the same texture and face again, perhaps with another mip level or value, does not
    // count as leaving it. The dirty bit is 0x20 shifted by the face, so face 2 marks 0x80.
    if (record.texture != nullptr && (record.texture != texture || record.face != face)) {
        // Its next update regenerates the face's mip levels.
        record.texture->markDirty(0x20u << record.face);
    }
    // A null texture empties the slot; an already empty slot is no error.
    if (texture == nullptr) {
        if (record.texture != nullptr) {
            if (PCoreGLTextureRTTData* old = bindTextureData(record.texture)) {
                // Detaching uses the old texture's own target and face, as the new texture is null
                // and has none.
                attach(attachmentPoint, faceTarget(old->target, record.face), 0, 0);
            }
        }
        if ((attachmentMask & bit) != 0) {
            // Clearing depth/stencil keeps just the four colour bits, while clearing a colour
            // removes only its own: 7 without colour 1 becomes 5.
            attachmentMask = depth ? attachmentMask & 15u : attachmentMask & ~bit;
            setDrawBuffers(attachmentMask);
            if (attachmentMask == 0) {
                restoreDefaultFramebuffer();
            } else if (gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
                record = PTargetAttachment{};
                return PE_RESULT_INVALID_ARGUMENT;
            }
        }
        record = PTargetAttachment{texture, face, mipLevel, value};
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t format = texture->getTexelFormat();
    const PCoreGLTextureFormat& row = getRenderTargetFormat(format);
    // The format checks come before any framebuffer call, so a texture refused here leaves the
    // current attachments in place.
    if (!texture->isRenderTarget() || row.pixelFormat == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Depth formats fit only the depth/stencil slot, and the other formats only the colour slots.
    if (depth != isDepthTexelFormat(format)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // These formats are accepted on colour target 0 but not on 1 to 3.
    if (!depth && index > 0 && (format == 0 || format == 2 || format == 20)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    if (data == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // Storage is made the first time a texture becomes a target, and the flag stops later calls
    // from allocating again and losing the rendered contents.
    if (!data->storageAllocated) {
        data->storageAllocated = true;
        const uint32_t target = allocateRenderTargetStorage(
            data->textureName, texture->getWidth(), texture->getHeight(), data->target, row,
            texture->isAutomipmap(), texture->getNumberMipMapLevels());
        // The texture was moved to a rectangle target. The new target must be stored before
        // faceTarget and later binds use it; the new name is already in data through the
        // reference.
        if (target != data->target) {
            texture->markDirty(0x20u);
            data->target = target;
        }
    }
    const uint32_t target = faceTarget(data->target, face);
    // A mask of 0 means the window framebuffer is current, so the first attachment has to bind the
    // object. With other targets in place it is bound already.
    if (attachmentMask == 0) {
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferObject);
    }
    const uint32_t previousMask = attachmentMask;
    const uint32_t mask = attachmentMask | bit;
    // The draw buffers are set for the new mask before the status check, because completeness also
    // depends on them naming attachments that exist.
    setDrawBuffers(mask);
    attach(attachmentPoint, target, data->textureName, mipLevel);
    if (gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        attach(attachmentPoint, target, 0, 0);
        // The texture that was attached here before is detached by now; its record goes too.
        if (record.texture != nullptr && (previousMask & bit) != 0) {
            record = PTargetAttachment{};
            attachmentMask = previousMask & ~bit;
        }
        // Brings the draw buffers back in line with the targets that remain; if there are none,
        // the window becomes the target again.
        setDrawBuffers(attachmentMask);
        if (attachmentMask == 0) {
            restoreDefaultFramebuffer();
        }
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Viewport and scissor follow the target set last, so a caller wanting a smaller area must set
    // it after this call.
    glViewport(0, 0, static_cast<GLsizei>(texture->getWidth()), static_cast<GLsizei>(texture->getHeight()));
    glScissor(0, 0, static_cast<GLsizei>(texture->getWidth()), static_cast<GLsizei>(texture->getHeight()));
    // The mask and the record change only after the framebuffer has proved complete.
    attachmentMask = mask;
    record = PTargetAttachment{texture, face, mipLevel, value};
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setColourTarget(uint32_t index, PTexture* texture, uint32_t face,
                                                uint32_t mipLevel, uint32_t value)
{
    if (!PCoreGLExtensions::get().framebufferObjects) {
        return PE_RESULT_UNSUPPORTED;
    }
    // The depth/stencil slot follows the four colour ones at index 4, so this limit keeps callers
    // from reaching it, or the space beyond the array, through the colour call.
    if (index > 3) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return setTarget(index, texture, face, mipLevel, value);
}

PResult PCoreGLRenderInterface::setDepthStencilTarget(PTexture* texture, uint32_t face, uint32_t mipLevel,
                                                      uint32_t value)
{
    if (!PCoreGLExtensions::get().framebufferObjects) {
        return PE_RESULT_UNSUPPORTED;
    }
    return setTarget(kDepthStencilAttachment, texture, face, mipLevel, value);
}

// Answers from the records without asking GL. An empty slot gives a null texture, and a bad index
// leaves the outputs untouched.
PResult PCoreGLRenderInterface::getColourTarget(uint32_t index, PTexture*& texture, uint32_t& face,
                                                uint32_t& mipLevel) const
{
    if (index > 3) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    texture = attachments[index].texture;
    face = attachments[index].face;
    mipLevel = attachments[index].mipLevel;
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::getDepthStencilTarget(PTexture*& texture, uint32_t& face,
                                                      uint32_t& mipLevel) const
{
    texture = attachments[kDepthStencilAttachment].texture;
    face = attachments[kDepthStencilAttachment].face;
    mipLevel = attachments[kDepthStencilAttachment].mipLevel;
    return PE_RESULT_NO_ERROR;
}

bool PCoreGLRenderInterface::isAttached(const PTexture* texture) const
{
    for (const PTargetAttachment& attachment : attachments) {
        if (attachment.texture == texture) {
            return true;
        }
    }
    return false;
}

void PCoreGLRenderInterface::detachTexture(PTexture* texture, uint32_t face)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (!gl.framebufferObjects) {
        return;
    }
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    if (data == nullptr) {
        return;
    }
    const uint32_t target = faceTarget(data->target, face);
    // A depth texture is taken off the depth and stencil points together through attach.
    if (isDepthTexelFormat(texture->getTexelFormat())) {
        attach(GL_DEPTH_ATTACHMENT_EXT, target, 0, 0);
        setDrawBuffers(1);
    } else {
        gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, 0, 0);
        gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                        0);
    }
}

PResult PCoreGLRenderInterface::copyToTexture(PTexture* texture, uint32_t face)
{
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    if (data == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    const PCoreGLTextureFormat& row = getRenderTargetFormat(texture->getTexelFormat());
    if (row.pixelFormat == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const auto width = static_cast<GLsizei>(texture->getWidth());
    const auto height = static_cast<GLsizei>(texture->getHeight());
    if (PCoreGLExtensions::get().framebufferObjects) {
        // A texture that is a current target already receives the rendering directly, so there is
        // nothing to copy and the call succeeds.
        if (!isAttached(texture)) {
            glBindTexture(data->target, data->textureName);
            // Copies into the existing storage of level 0, starting at the lower left of the
            // current read buffer.
            glCopyTexSubImage2D(faceTarget(data->target, face), 0, 0, 0, 0, 0, width, height);
            glBindTexture(data->target, 0);
            // Only level 0 has changed, so the face is marked for its other levels to follow.
            texture->markDirty(0x20u << face);
        }
        return PE_RESULT_NO_ERROR;
    }
    glBindTexture(data->target, data->textureName);
    // Without framebuffer objects the level is defined anew from the read buffer, so it needs the
    // internal format and no earlier storage.
    glCopyTexImage2D(data->target, 0, row.internalFormat, 0, 0, width, height, 0);
    const bool failed = glGetError() != GL_NO_ERROR;
    glBindTexture(data->target, 0);
    return failed ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::getFramebufferSize(uint32_t& width, uint32_t& height, uint32_t& pitch) const
{
    // A negative size becomes 0 instead of wrapping to a huge unsigned number.
    width = static_cast<uint32_t>(std::max(0, defaultViewport[2]));
    height = static_cast<uint32_t>(std::max(0, defaultViewport[3]));
    // Three bytes per pixel, rounded up to a multiple of 4: a width of 5 takes 15 bytes and gives
    // 16, while a width of 8 takes 24 and stays 24.
    pitch = (width * 3 + 3) / 4 * 4;
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::getViewportSize(uint32_t& width, uint32_t& height) const
{
    width = static_cast<uint32_t>(std::max(0, defaultViewport[2]));
    height = static_cast<uint32_t>(std::max(0, defaultViewport[3]));
    return PE_RESULT_NO_ERROR;
}

// A texture given by the caller wins. Otherwise colour target 0 is used, then the depth/stencil
// target; null means the window is read.
PTexture* PCoreGLRenderInterface::getReadSource(PTexture* texture) const
{
    if (texture == nullptr && attachmentMask != 0) {
        texture = attachments[0].texture != nullptr ? attachments[0].texture
                                                    : attachments[kDepthStencilAttachment].texture;
    }
    return texture;
}

uint64_t PCoreGLRenderInterface::getReadPixelsSize(PTexture* texture) const
{
    texture = getReadSource(texture);
    if (texture == nullptr) {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pitch = 0;
        (void)getFramebufferSize(width, height, pitch);
        return static_cast<uint64_t>(pitch) * height;
    }
    const uint32_t format = texture->getTexelFormat();
    const PCoreGLTextureFormat& row = getRenderTargetFormat(format);
    // Widening the first factor makes the whole product 64-bit. At 16384 by 16384 with 16 bytes
    // per pixel the size is 2 to the power 32, which would wrap to 0 in 32 bits.
    return static_cast<uint64_t>(texture->getWidth()) * texture->getHeight() *
           readPixelBytes(row.pixelFormat, readTypeOf(format, row));
}

PResult PCoreGLRenderInterface::readPixels(void* buffer, size_t bufferSize)
{
    return readTargetPixels(buffer, bufferSize, nullptr);
}

PResult PCoreGLRenderInterface::readTargetPixels(void* buffer, size_t bufferSize, PTexture* texture)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    texture = getReadSource(texture);
    // The size is worked out from the same source that is read below: resolving a texture a second
    // time returns it unchanged. The check must come first, as glReadPixels knows nothing of the
    // buffer's length.
    if (getReadPixelsSize(texture) > bufferSize) {
        printWarning(
            "Ruviv::PCoreGLRenderInterface::readPixels: a buffer of %zu bytes is too small for %llu bytes\n",
            bufferSize, static_cast<unsigned long long>(getReadPixelsSize(texture)));
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    if (texture != nullptr) {
        const uint32_t format = texture->getTexelFormat();
        const PCoreGLTextureFormat& row = getRenderTargetFormat(format);
        // Tight rows, as the level sizes count them.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Format and type must match those getReadPixelsSize counted with, or the write could run
        // past the checked size. The pack alignment stays set afterwards, so each branch sets its
        // own before reading.
        glReadPixels(0, 0, static_cast<GLsizei>(texture->getWidth()),
                     static_cast<GLsizei>(texture->getHeight()), row.pixelFormat, readTypeOf(format, row),
                     buffer);
    } else {
        // Rows padded to 4 bytes: the pitch getFramebufferSize gives.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(defaultViewport[0], defaultViewport[1], defaultViewport[2], defaultViewport[3], GL_RGB,
                     GL_UNSIGNED_BYTE, buffer);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
