#include "render/gl/PCoreGLRenderInterface.h"

#include "base/PMemory.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PCubeMapTexture.h"
#include "render/PImageFilter.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace Ruviv {

namespace {

using TextureData = PCoreGLRenderInterface::PCoreGLTextureRTTData;

bool isS3TC(uint32_t internalFormat)
{
    return internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
           internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

bool isWidenedHalfFormat(uint32_t internalFormat)
{
    return internalFormat == GL_RGBA16F_ARB || internalFormat == GL_LUMINANCE16F_ARB ||
           internalFormat == GL_LUMINANCE_ALPHA16F_ARB;
}

// Only the image the interface renders into now can be read back: colour target 0 or the depth
// target.
bool isFilterSource(const PCoreGLRenderInterface& renderInterface, const PTexture* source)
{
    PTexture* colour = nullptr;
    PTexture* depth = nullptr;
    uint32_t face = 0;
    uint32_t mipLevel = 0;
    (void)renderInterface.getColourTarget(0, colour, face, mipLevel);
    (void)renderInterface.getDepthStencilTarget(depth, face, mipLevel);
    return source == colour || source == depth;
}

// The row the destination's data goes to GL with: render targets keep their storage format.
const PCoreGLTextureFormat& destinationRow(const PTexture* destination)
{
    return destination->isRenderTarget()
               ? PCoreGLRenderInterface::getRenderTargetFormat(destination->getTexelFormat())
               : PCoreGLRenderInterface::getTextureFormat(destination->getTexelFormat());
}

uint32_t pitchOf(const PTexture* texture, uint32_t width)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(texture->getBitsPerTexel()) * width / 8);
}

// Uploads the filtered image into one level of the destination (a cube face's own target), with
// the texture that was bound to the target bound again afterwards.
PResult uploadFilteredImage(const TextureData& data, const PCoreGLTextureFormat& row, uint32_t face,
                            uint32_t mipLevel, const PImageDescription& image, uint64_t bytes)
{
    if (data.target == GL_TEXTURE_CUBE_MAP && face > 5) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    const bool compressed = isS3TC(row.internalFormat);
    if (compressed && gl.glCompressedTexImage2D == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    const void* pixels = image.data;
    float* widened = nullptr;
    if (isWidenedHalfFormat(row.internalFormat)) {
        widened = PCoreGLRenderInterface::expandHalfFloats(image.data, bytes);
        if (widened == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        pixels = widened;
    }
    const uint32_t imageTarget =
        data.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : data.target;
    const uint32_t previous = PCoreGLRenderInterface::getBoundTexture(data.target);
    glBindTexture(data.target, data.textureName);
    const auto level = static_cast<GLint>(mipLevel);
    const auto width = static_cast<GLsizei>(image.width);
    const auto height = static_cast<GLsizei>(image.height);
    if (compressed) {
        gl.glCompressedTexImage2D(imageTarget, level, row.internalFormat, width, height, 0,
                                  static_cast<GLsizei>(bytes), pixels);
    } else {
        glTexImage2D(imageTarget, level, static_cast<GLint>(row.internalFormat), width, height, 0,
                     row.pixelFormat, row.dataType, pixels);
    }
    glBindTexture(data.target, previous);
    PMemory::freeAligned(widened);
    return PE_RESULT_NO_ERROR;
}

// Reads the source, runs passCount passes of the filter over it into a zeroed destination image of
// the source's shape in the destination's format, and uploads that image.
PResult runFilter(PCoreGLRenderInterface& renderInterface, const PImageFilter* filter, PTexture* source,
                  PTexture* destination, uintptr_t valueA, uintptr_t valueB, uint32_t passCount,
                  uint32_t face, uint32_t mipLevel)
{
    if (source == nullptr || destination == nullptr || mipLevel != 0 ||
        !isFilterSource(renderInterface, source)) {
        return PE_RESULT_UNSUPPORTED;
    }
    if (filter == nullptr || filter->callback == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const uint32_t width = source->getWidth();
    const uint32_t height = source->getHeight();
    const uint32_t depth = source->getDepth();
    // A 3D destination has no two-dimensional level to take the image, and a cube face must be
    // square: GL would refuse the upload, and the filter's work would be lost unreported.
    const PCoreGLTextureFormat& row = destinationRow(destination);
    const bool cube = destination->isA(&PCubeMapTexture::classDescriptor);
    if (destination->getTexelFormat() >= PCoreGLRenderInterface::kTexelFormatCount || row.pixelFormat == 0 ||
        destination->getDepth() > 1 || (cube && width != height)) {
        return PE_RESULT_UNSUPPORTED;
    }
    // Depth targets are read as 32-bit words (24-bit depth and 8-bit stencil) at most.
    const uint64_t sourceBytes = PCoreGLRenderInterface::isDepthTexelFormat(source->getTexelFormat())
                                     ? static_cast<uint64_t>(width) * height * 4
                                     : source->getLevelSize(width, height, depth);
    const uint64_t destinationBytes = destination->getLevelSize(width, height, depth);
    auto* sourceData = static_cast<uint8_t*>(PMemory::allocate(static_cast<size_t>(sourceBytes)));
    auto* destinationData = static_cast<uint8_t*>(PMemory::allocate(static_cast<size_t>(destinationBytes)));
    PResult result = PE_RESULT_NO_ERROR;
    if (sourceData == nullptr || destinationData == nullptr) {
        result = PE_RESULT_OUT_OF_MEMORY;
    } else {
        result = renderInterface.readTargetPixels(sourceData, static_cast<size_t>(sourceBytes), source);
    }
    auto* data = result == PE_RESULT_NO_ERROR ? static_cast<TextureData*>(destination->bind(renderInterface))
                                              : nullptr;
    if (result == PE_RESULT_NO_ERROR && (data == nullptr || data->textureName == 0)) {
        result = PE_RESULT_INSUFFICIENT_DATA;
    }
    if (result == PE_RESULT_NO_ERROR) {
        // A filter that leaves texels unwritten uploads zeros, never stale heap bytes.
        std::memset(destinationData, 0, static_cast<size_t>(destinationBytes));
        // The source rows are as the read-back wrote them: for depth targets the read format's
        // texels (four bytes of depth and stencil for depth24) rather than the format's own bits.
        PImageDescription sourceImage;
        sourceImage.data = sourceData;
        sourceImage.pitch =
            height != 0 ? static_cast<uint32_t>(renderInterface.getReadPixelsSize(source) / height) : 0;
        sourceImage.width = width;
        sourceImage.height = height;
        sourceImage.depth = depth;
        sourceImage.texelFormat = source->getTexelFormat();
        PImageDescription destinationImage = sourceImage;
        destinationImage.data = destinationData;
        destinationImage.pitch = pitchOf(destination, width);
        destinationImage.texelFormat = destination->getTexelFormat();
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            filter->callback(&sourceImage, 1, &destinationImage, 1,
                             PImageFilterParameters{valueA, valueB, passCount, pass});
        }
        result = uploadFilteredImage(*data, row, face, mipLevel, destinationImage, destinationBytes);
    }
    PMemory::freeAligned(sourceData);
    PMemory::freeAligned(destinationData);
    return result;
}

} // namespace

PResult PCoreGLRenderInterface::filterTexture(const PImageFilter* filter, PTexture* source,
                                              PTexture* destination, uintptr_t valueA, uintptr_t valueB,
                                              uint32_t face, uint32_t mipLevel)
{
    return runFilter(*this, filter, source, destination, valueA, valueB, 1, face, mipLevel);
}

// The third value has no meaning for the one filter this interface runs.
PResult PCoreGLRenderInterface::filterTextures(const PImageFilter* filters, uint32_t filterCount,
                                               PTexture* const* sources, uint32_t sourceCount,
                                               PTexture* const* destinations, uint32_t destinationCount,
                                               uintptr_t valueA, uintptr_t valueB, uintptr_t)
{
    if (filterCount != 1 || sourceCount != 1 || destinationCount != 1 || sources == nullptr ||
        destinations == nullptr) {
        return PE_RESULT_UNSUPPORTED;
    }
    const uint32_t passCount = filters != nullptr ? filters->passCount : 0;
    return runFilter(*this, filters, sources[0], destinations[0], valueA, valueB, passCount, 0, 0);
}

} // namespace Ruviv
