/*
 * Builds, fills, configures, maps and frees the GL objects behind engine textures.
 * createTextureData picks a GL target and passes the new record to updateTextureData, which
 * generates the GL name on first use and then, by dirty bits, sets sampler state, uploads images
 * or allocates render-target storage. Locking uploads the current images, then maps a pixel unpack
 * buffer kept in the record; the matching unlock unmaps it, may copy it into the texture and may
 * delete it. The helpers that set state, upload or generate mipmaps work on the texture bound at
 * that moment, so their callers bind first.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "base/PHalf.h"
#include "base/PMemory.h"
#include "core/PBase.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <new>

namespace Ruviv {

namespace {

// Indexed by the engine's filter value, so the order of the entries is the mapping itself.
// kFilterCount has to match the length of all the filter tables.
constexpr GLint kMinFilters[] = {GL_NEAREST,
                                 GL_LINEAR,
                                 GL_NEAREST_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_NEAREST,
                                 GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR_MIPMAP_LINEAR};
// Magnification has no mipmap modes in GL, so the mipmap values fold back to their base filter:
// value 3, GL_LINEAR_MIPMAP_NEAREST when minifying, becomes GL_LINEAR here.
constexpr GLint kMagFilters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
// setGLTextureSettings tests for index 3, the border mode, by number; reordering this table means
// changing that test too.
constexpr GLint kWraps[] = {GL_CLAMP, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
// The nearest tables are as long as the normal ones, so one range check on the engine value serves
// both sets.
constexpr GLint kNearestFilters[] = {GL_NEAREST, GL_NEAREST, GL_NEAREST, GL_NEAREST, GL_NEAREST, GL_NEAREST};
constexpr GLint kNearestWraps[] = {GL_CLAMP, GL_CLAMP, GL_CLAMP, GL_CLAMP};
constexpr uint32_t kFilterCount = 6;
constexpr uint32_t kWrapCount = 4;

// Shared by all render interfaces in the process, so the warning appears once and not for each
// texture.
bool floatCubeWarningPrinted = false;

bool isFloatType(uint32_t type)
{
    return type == GL_FLOAT || type == GL_HALF_FLOAT_ARB;
}

// Decides between the glCompressedTex and the plain glTex calls, which take different arguments:
// the compressed ones need a byte count in place of a pixel format and type pair.
bool isS3TC(uint32_t internalFormat)
{
    return internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
           internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Images of these formats pass through expandHalfFloats before upload, so the data type in their
// format row has to describe 32-bit floats.
bool isWidenedHalfFormat(uint32_t internalFormat)
{
    return internalFormat == GL_RGBA16F_ARB || internalFormat == GL_LUMINANCE16F_ARB ||
           internalFormat == GL_LUMINANCE_ALPHA16F_ARB;
}

// createTextureData chooses the cube map target on this answer, and uploadTextureImages relies on
// that target when it casts to PCubeMapTexture.
bool isCubeMap(PTexture* texture)
{
    return texture->isA(&PCubeMapTexture::classDescriptor);
}

// glGetIntegerv wants the binding enum, not the target itself. Any target not listed is treated as
// 2D.
GLenum bindingQueryOf(uint32_t target)
{
    switch (target) {
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_RECTANGLE_ARB:
        return GL_TEXTURE_BINDING_RECTANGLE_ARB;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

} // namespace

// The cast relies on createTextureData building its records as PCoreGLTextureRTTData. A null
// texture gives null, which callers must test for.
PCoreGLRenderInterface::PCoreGLTextureRTTData* PCoreGLRenderInterface::bindTextureData(PTexture* texture)
{
    return texture == nullptr ? nullptr : static_cast<PCoreGLTextureRTTData*>(texture->bind(*this));
}

// Returns null when the record cannot be allocated. The record joins textureRing only after its
// first update, and releaseTextureData takes it out again.
PRenderInterfaceBoundData* PCoreGLRenderInterface::createTextureData(PTexture* texture)
{
    auto* data = new (std::nothrow) PCoreGLTextureRTTData(texture);
    if (data == nullptr) {
        return nullptr;
    }
    // The cube test comes first because the depth test below would send a cube map of depth 1 to a
    // 2D target.
    if (isCubeMap(texture)) {
        data->target = GL_TEXTURE_CUBE_MAP;
    } else if (texture->getDepth() == 1) {
        // Without ATI float textures, a float format of depth 1 goes to a rectangle target. That
        // also changes its sampling: rectangle textures are addressed in texels, not in 0 to 1.
        // The pixelFormat test keeps rows without a pixel format on the 2D target.
        const PCoreGLTextureFormat& row = getTextureFormat(texture->getTexelFormat());
        const bool floatRow = row.pixelFormat != 0 && isFloatType(row.dataType);
        data->target = floatRow && !isATITextureFloat() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    } else {
        data->target = GL_TEXTURE_3D;
    }
    PRenderInterfaceBoundData* result = updateTextureData(texture, data, 0xFFFFFFFFu);
    if (result != nullptr) {
        linkData(textureRing, result);
    }
    return result;
}

// Returns the record it was given, also for a texel format outside the table, in which case no GL
// call is made and a new record keeps texture name 0.
PRenderInterfaceBoundData* PCoreGLRenderInterface::updateTextureData(PTexture* texture,
                                                                     PRenderInterfaceBoundData* data,
                                                                     uint32_t dirtyMask)
{
    auto* record = static_cast<PCoreGLTextureRTTData*>(data);
    const uint32_t format = texture->getTexelFormat();
    if (format >= kTexelFormatCount) {
        return data;
    }
    uint32_t mask = dirtyMask;
    // A new name has neither state nor storage, so its dirty bits are forced on whatever mask the
    // caller passed. They include all of 0x7E0, so a new automipmap texture also reaches
    // generateMipmaps below.
    if (record->textureName == 0) {
        glBindTexture(record->target, 0);
        glGenTextures(1, &record->textureName);
        mask |= 0x7F1u;
    }
    glBindTexture(record->target, record->textureName);
    const PCoreGLTextureFormat& row = getTextureFormat(format);
    // Settings go before images because GL_GENERATE_MIPMAP acts when the base level is specified;
    // set afterwards, it would miss this upload.
    if ((mask & PRenderInterfaceBound::kDirtySettings) != 0) {
        setGLTextureSettings(record, texture, texture->getMaxMipLevel(), texture->isAutomipmap());
    }
    // Forgetting the storage makes the render-target branch below allocate again at the new size.
    // Without a size change, a dirty render target keeps its storage and contents.
    if ((mask & PRenderInterfaceBound::kDirtySize) != 0) {
        record->storageAllocated = false;
    }
    if ((mask & PRenderInterfaceBound::kDirtyData) != 0 && row.pixelFormat != 0) {
        if (!texture->isRenderTarget()) {
            uploadTextureImages(texture, record->target, row.pixelFormat, row.internalFormat, row.dataType);
        } else if (!record->storageAllocated && getRenderTargetFormat(format).pixelFormat != 0) {
            // A render target has no images to upload, so it gets empty storage, once until the
            // next size change.
            record->storageAllocated = true;
            const uint32_t target = allocateRenderTargetStorage(
                record->textureName, texture->getWidth(), texture->getHeight(), record->target,
                getRenderTargetFormat(format), texture->isAutomipmap(), texture->getNumberMipMapLevels());
            // The allocation may settle on another target. The record must follow, since the
            // mipmap call, the final unbind and later binds all use record->target.
            if (target != record->target) {
                record->target = target;
            }
            glBindTexture(target, record->textureName);
        }
    }
    // Runs after the upload or allocation, because the lower levels are computed from level 0 as
    // it stands now.
    if ((mask & 0x7E0u) != 0 && texture->isAutomipmap()) {
        generateMipmaps(record);
    }
    // The target is left unbound, not restored, so a caller that had a texture bound there must
    // bind it again.
    glBindTexture(record->target, 0);
    return data;
}

// Deletes the GL objects, clears attachments that name the owner, and frees the record last. GL
// ignores texture name 0, so a record that never got a name passes through as well.
void PCoreGLRenderInterface::releaseTextureData(PRenderInterfaceBoundData* data)
{
    auto* record = static_cast<PCoreGLTextureRTTData*>(data);
    glDeleteTextures(1, &record->textureName);
    if (record->pixelBuffer != 0 && PCoreGLExtensions::get().glDeleteBuffers != nullptr) {
        PCoreGLExtensions::get().glDeleteBuffers(1, &record->pixelBuffer);
    }
    // A texture that goes while attached must not stay in the attachment records.
    for (PTargetAttachment& attachment : attachments) {
        if (attachment.texture == record->getOwner()) {
            attachment = PTargetAttachment{};
        }
    }
    // Unlinking needs the record's memory intact, and the ring would otherwise keep a pointer to
    // freed memory.
    unlinkData(textureRing, record);
    delete record;
}

// Expects the texture to be bound to target. Each level is specified anew, which replaces its
// former storage and contents.
void PCoreGLRenderInterface::uploadTextureImages(PTexture* texture, uint32_t target, uint32_t pixelFormat,
                                                 uint32_t internalFormat, uint32_t type)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const bool compressed = isS3TC(internalFormat);
    const bool widen = isWidenedHalfFormat(internalFormat);
    // getNumberMipMapLevels leaves out level 0, hence the added one: a texture 8 texels wide with
    // 3 further levels uploads widths 8, 4, 2 and 1. With automipmap only level 0 is sent and GL
    // derives the rest.
    const uint32_t levels = texture->isAutomipmap() ? 1 : texture->getNumberMipMapLevels() + 1;
    auto* cubeTexture = cube ? static_cast<PCubeMapTexture*>(texture) : nullptr;
    const auto internal = static_cast<GLint>(internalFormat);
    uint32_t w = texture->getWidth();
    uint32_t h = texture->getHeight();
    uint32_t d = texture->getDepth();
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t faces = cube ? 6 : 1;
        for (uint32_t face = 0; face < faces; ++face) {
            const void* source =
                cube ? cubeTexture->getFaceImageData(face, level) : texture->getImageData(level);
            const GLenum faceTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
            float* widened = nullptr;
            // If the expansion runs out of memory, source becomes null and the level is handled
            // like one without image data.
            if (widen && source != nullptr) {
                widened =
                    expandHalfFloats(source, texture->getLevelSize(w, h, target == GL_TEXTURE_3D ? d : 0));
                source = widened;
            }
            if (!compressed) {
                if (target == GL_TEXTURE_3D) {
                    if (source != nullptr && gl.glTexImage3D != nullptr) {
                        gl.glTexImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), internal,
                                        static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                                        static_cast<GLsizei>(d), 0, pixelFormat, type, source);
                    }
                } else {
                    // A null source is passed on deliberately: GL then reserves the level with
                    // undefined contents. The 3D and compressed branches skip a null source
                    // instead.
                    glTexImage2D(faceTarget, static_cast<GLint>(level), internal, static_cast<GLsizei>(w),
                                 static_cast<GLsizei>(h), 0, pixelFormat, type, source);
                }
            } else if (source != nullptr) {
                if (target == GL_TEXTURE_3D) {
                    if (gl.glCompressedTexImage3D != nullptr) {
                        gl.glCompressedTexImage3D(
                            GL_TEXTURE_3D, static_cast<GLint>(level), internalFormat, static_cast<GLsizei>(w),
                            static_cast<GLsizei>(h), static_cast<GLsizei>(d), 0,
                            static_cast<GLsizei>(texture->getLevelSize(w, h, d)), source);
                    }
                } else if (gl.glCompressedTexImage2D != nullptr) {
                    // The level's own size: GL counts whole 4x4 blocks for sizes that are not
                    // multiples of 4, and rounding a size up would break the mip chain (6, 3, 1
                    // must not become 8, 4, 1).
                    gl.glCompressedTexImage2D(faceTarget, static_cast<GLint>(level), internalFormat,
                                              static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                                              static_cast<GLsizei>(texture->getLevelSize(w, h, 0)), source);
                }
            }
            // GL has copied client memory by the time the upload call returns, so the temporary
            // can go now. It is null when nothing was widened.
            PMemory::freeAligned(widened);
        }
        // Each dimension stops at 1 on its own, as GL requires of a mip chain: 8x2 is followed by
        // 4x1, 2x1 and 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        d = std::max(1u, d / 2);
    }
}

// The caller owns the returned block and must free it. Null comes back for null input or a failed
// allocation.
float* PCoreGLRenderInterface::expandHalfFloats(const void* data, uint64_t bytes)
{
    if (data == nullptr) {
        return nullptr;
    }
    // The byte count is that of the half-float source: 16 bytes hold 8 halves and expand to 32
    // bytes of floats.
    const uint64_t count = bytes / 2;
    auto* floats = static_cast<float*>(PMemory::allocate(static_cast<size_t>(count * sizeof(float))));
    if (floats == nullptr) {
        return nullptr;
    }
    const auto* halves = static_cast<const uint8_t*>(data);
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t half = 0;
        // Copying byte by byte avoids assuming that the image data is aligned for 16-bit reads.
        __builtin_memcpy(&half, halves + 2 * i, sizeof half);
        floats[i] = halfToFloat(half);
    }
    return floats;
}

// Applies to the texture bound on data->target. A filter or wrap value outside its table is
// skipped, which leaves the GL parameter as it was.
void PCoreGLRenderInterface::setGLTextureSettings(PCoreGLTextureRTTData* data, PTexture* texture,
                                                  uint32_t highestLevel, bool generateMipmaps)
{
    const uint32_t target = data->target;
    const PCoreGLTextureFormat& row = getTextureFormat(texture->getTexelFormat());
    if (!floatCubeWarningPrinted && target == GL_TEXTURE_CUBE_MAP && isFloatType(row.dataType) &&
        !isATITextureFloat()) {
        floatCubeWarningPrinted = true;
        printWarning(
            "Ruviv::PCoreGLRenderInterface::setGLTextureSettings: This hardware does not support floating "
            "point cubemap textures.\n");
    }
    // Rectangle targets accept neither mipmap filters nor GL_REPEAT. The 32-bit float formats
    // share the nearest tables, so a linear filter asked for on them becomes GL_NEAREST and a
    // repeat becomes GL_CLAMP.
    const bool nearestOnly = target == GL_TEXTURE_RECTANGLE_ARB || row.internalFormat == GL_RGBA32F_ARB ||
                             row.internalFormat == GL_LUMINANCE32F_ARB ||
                             row.internalFormat == GL_LUMINANCE_ALPHA32F_ARB;
    const GLint* minFilters = nearestOnly ? kNearestFilters : kMinFilters;
    const GLint* magFilters = nearestOnly ? kNearestFilters : kMagFilters;
    const GLint* wraps = nearestOnly ? kNearestWraps : kWraps;
    if (texture->getMinFilter() < kFilterCount) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilters[texture->getMinFilter()]);
    }
    if (texture->getMagFilter() < kFilterCount) {
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilters[texture->getMagFilter()]);
    }
    bool border = false;
    const struct
    {
        GLenum name;
        uint32_t value;
        bool applies;
    } wrapSettings[] = {
        {GL_TEXTURE_WRAP_S, texture->getWrapS(), true},
        {GL_TEXTURE_WRAP_T, texture->getWrapT(), true},
        {GL_TEXTURE_WRAP_R, texture->getWrapR(), texture->getDepth() > 1},
    };
    for (const auto& wrap : wrapSettings) {
        if (wrap.applies && wrap.value < kWrapCount) {
            glTexParameteri(target, wrap.name, wraps[wrap.value]);
            // This tests the engine value, not the GL constant, so the border colour is also sent
            // when the nearest table has turned the mode into GL_CLAMP.
            border = border || wrap.value == 3;
        }
    }
    if (border) {
        // Red sits in the lowest byte and alpha in the highest: 0xFF0000FF gives red 1, green 0,
        // blue 0, alpha 1.
        const uint32_t colour = texture->getBorderColor();
        const GLfloat rgba[4] = {static_cast<float>(colour & 0xFFu) / 255.0f,
                                 static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
                                 static_cast<float>((colour >> 16) & 0xFFu) / 255.0f,
                                 static_cast<float>((colour >> 24) & 0xFFu) / 255.0f};
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, rgba);
    }
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE,
                    texture->isEnableCompare() ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    // Rectangle textures have a single level, so the mipmap parameters are left out for them.
    if (target != GL_TEXTURE_RECTANGLE_ARB) {
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(texture->getBaseMipLevel()));
        // Without this limit GL would expect the chain down to 1x1, and a shorter one would be
        // incomplete under a mipmap filter.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(highestLevel));
        glTexParameteri(target, GL_GENERATE_MIPMAP, generateMipmaps ? 1 : 0);
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, texture->getLodBias());
    }
    // GL rejects values below 1, so a request of 0 becomes 1; with a limit of 16, a request of 32
    // becomes 16.
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                    std::min(std::max(texture->getMaxAnisotropy(), 1.0f), getMaxAnisotropy()));
}

// Works on whatever is bound to the target, so both callers bind the record's texture first.
void PCoreGLRenderInterface::generateMipmaps(PCoreGLTextureRTTData* data)
{
    PCoreGLExtensions::get().glGenerateMipmapEXT(data->target);
}

// Asks about the active texture unit only. The lock and unlock code uses it to put the former
// binding back.
uint32_t PCoreGLRenderInterface::getBoundTexture(uint32_t target)
{
    GLint name = 0;
    glGetIntegerv(bindingQueryOf(target), &name);
    return static_cast<uint32_t>(name);
}

// When there is no record, the current binding stays as it is; a null texture does not unbind.
void PCoreGLRenderInterface::bindTexture(PTexture* texture)
{
    if (PCoreGLTextureRTTData* data = bindTextureData(texture)) {
        glBindTexture(data->target, data->textureName);
    }
}

uint32_t PCoreGLRenderInterface::getTextureTarget(PTexture* texture)
{
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    return data != nullptr ? data->target : GL_TEXTURE_2D;
}

// The lock record is dropped on return, so the caller gets the pointer but no row pitch.
// unlockTextureDefault can start from a fresh record because the buffer is found through the
// texture.
void* PCoreGLRenderInterface::lockTextureDefault(PTexture* texture)
{
    PTextureLock lock;
    lock.flag = 1;
    return lockTexture(texture, lock, 0);
}

void PCoreGLRenderInterface::unlockTextureDefault(PTexture* texture, uint32_t flags)
{
    PTextureLock lock;
    unlockTexture(texture, lock, flags);
}

// Wraps the lock in a region as wide and high as the texture, then copies the results back, since
// the region is a separate object that ends here.
void* PCoreGLRenderInterface::lockTexture(PTexture* texture, PTextureLock& lock, uint8_t flag)
{
    PTextureLockRegion region;
    static_cast<PTextureLock&>(region) = lock;
    region.width = texture->getWidth();
    region.height = texture->getHeight();
    void* pointer = lockTextureRegion(texture, region, flag);
    lock.reserved = region.reserved;
    lock.data = region.data;
    lock.rowPitch = region.rowPitch;
    return pointer;
}

void PCoreGLRenderInterface::unlockTexture(PTexture* texture, PTextureLock& lock, uint32_t flags)
{
    PTextureLockRegion region;
    static_cast<PTextureLock&>(region) = lock;
    region.width = texture->getWidth();
    region.height = texture->getHeight();
    unlockTextureRegion(texture, region, flags);
    lock.reserved = region.reserved;
    lock.data = region.data;
    lock.rowPitch = region.rowPitch;
}

// Returns write-only memory for the region, or null on failure. The pointer holds until
// unlockTextureRegion unmaps the buffer.
void* PCoreGLRenderInterface::lockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint8_t)
{
    // The sums are 64-bit so they cannot wrap: x 8 with width 0xFFFFFFFC would come to 4 in 32
    // bits and pass the range check.
    const uint64_t right = static_cast<uint64_t>(region.x) + region.width;
    const uint64_t top = static_cast<uint64_t>(region.y) + region.height;
    if (texture == nullptr || region.x >= texture->getWidth() || region.y >= texture->getHeight() ||
        right > texture->getWidth() || top > texture->getHeight()) {
        return nullptr;
    }
    // Cleared early so that the failures after this point do not leave a stale pointer in the
    // region.
    region.data = nullptr;
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glGenBuffers == nullptr || gl.glBindBuffer == nullptr || gl.glBufferData == nullptr ||
        gl.glMapBuffer == nullptr) {
        return nullptr;
    }
    region.rowPitch = static_cast<uint32_t>(texture->getLevelSize(region.width, 1, 1));
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    if (data == nullptr || data->textureName == 0) {
        return nullptr;
    }
    const uint32_t previous = getBoundTexture(data->target);
    glBindTexture(data->target, data->textureName);
    const PCoreGLTextureFormat& row = getTextureFormat(texture->getTexelFormat());
    if (row.pixelFormat != 0) {
        // The unlock writes with sub-image calls, which need levels that already exist, so the
        // images are specified here first.
        uploadTextureImages(texture, data->target, row.pixelFormat, row.internalFormat, row.dataType);
    }
    glBindTexture(data->target, previous);
    const uint64_t bytes = texture->getLevelSize(region.width, region.height, 0);
    if (data->pixelBuffer == 0) {
        gl.glGenBuffers(1, &data->pixelBuffer);
    }
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, data->pixelBuffer);
    // A kept buffer is reused as it is when the region fits; a larger region must not be written
    // past the end of the smaller mapping.
    if (data->pixelBufferBytes < bytes) {
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<ptrdiff_t>(bytes), nullptr, GL_STREAM_DRAW);
        data->pixelBufferBytes = bytes;
    }
    // Maps the buffer bound above. The mapping outlives the unbinding that follows, as it belongs
    // to the buffer and not to the binding point.
    region.data = gl.glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    // Uploads elsewhere read from client memory, not from this buffer.
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return region.data;
}

// Bit 1 of flags skips the copy into the texture and bit 2 keeps the buffer for the next lock. So
// 0 copies and deletes, 2 copies and keeps, 1 drops the written data and deletes, and 3 drops it
// and keeps the buffer.
void PCoreGLRenderInterface::unlockTextureRegion(PTexture* texture, PTextureLockRegion& region,
                                                 uint32_t flags)
{
    PCoreGLTextureRTTData* data = bindTextureData(texture);
    if (data == nullptr || data->textureName == 0) {
        return;
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (data->pixelBuffer != 0) {
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, data->pixelBuffer);
        // Unmapping has to come before the copy, because GL refuses to source texels from a buffer
        // that is still mapped.
        gl.glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    }
    const uint32_t format = texture->getTexelFormat();
    if ((flags & 1u) == 0 && data->pixelBuffer != 0) {
        const uint32_t previous = getBoundTexture(data->target);
        glBindTexture(data->target, data->textureName);
        if (format < kTexelFormatCount && data->target != GL_TEXTURE_3D) {
            const PCoreGLTextureFormat& row = getTextureFormat(format);
            // Sub-image calls take a single face, not the cube map target. The face enums are
            // consecutive, so cubeFace 2 gives GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
            const GLenum target = data->target == GL_TEXTURE_CUBE_MAP
                                      ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + region.cubeFace
                                      : data->target;
            const auto x = static_cast<GLint>(region.x);
            const auto y = static_cast<GLint>(region.y);
            const auto level = static_cast<GLint>(region.mipLevel);
            if (isS3TC(row.internalFormat)) {
                const uint32_t w = std::max(region.width, 4u);
                const uint32_t h = std::max(region.height, 4u);
                if (gl.glCompressedTexSubImage2D != nullptr) {
                    gl.glCompressedTexSubImage2D(
                        target, level, x, y, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                        row.pixelFormat, static_cast<GLsizei>(texture->getLevelSize(w, h, 0)), nullptr);
                }
            } else if (row.pixelFormat != 0) {
                // With an unpack buffer bound, the last argument is an offset, so null means the
                // start of the buffer. The buffer must therefore stay bound until the copy is
                // issued.
                glTexSubImage2D(target, level, x, y, static_cast<GLsizei>(region.width),
                                static_cast<GLsizei>(region.height), row.pixelFormat, row.dataType, nullptr);
            }
            // The copy changed one level only; the levels derived from the base would otherwise
            // show the old image.
            if (texture->isAutomipmap()) {
                generateMipmaps(data);
            }
        }
        glBindTexture(data->target, previous);
    }
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if ((flags & 2u) == 0 && data->pixelBuffer != 0) {
        // The size is reset with the name. Otherwise the next lock would find its region fitting,
        // skip glBufferData and map a new buffer that has no storage.
        gl.glDeleteBuffers(1, &data->pixelBuffer);
        data->pixelBuffer = 0;
        data->pixelBufferBytes = 0;
    }
}

} // namespace Ruviv
