#include "render/gl/PCoreGLRenderInterface.h"

#include "core/PDataType.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PRenderIndexSource.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <new>
#include <string>

namespace Ruviv {

namespace {

// GL primitive of each engine primitive kind; point sprites are points.
constexpr GLenum kPrimitiveModes[] = {GL_POINTS,     GL_LINES,          GL_LINE_LOOP,    GL_LINE_STRIP,
                                      GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                                      GL_QUAD_STRIP, GL_POINTS};

bool isPrimitive(uint32_t primitive)
{
    return primitive < sizeof kPrimitiveModes / sizeof kPrimitiveModes[0];
}

// Index types are data-type kinds; anything but 32-bit and 8-bit indices is drawn as 16-bit.
GLenum glIndexType(uint32_t indexType)
{
    if (indexType == kDataTypeUint) {
        return GL_UNSIGNED_INT;
    }
    return indexType == kDataTypeUchar ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
}

GLbitfield glClearBits(uint32_t clearMask)
{
    GLbitfield bits = 0;
    if ((clearMask & PRenderInterface::kClearColour) != 0) {
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((clearMask & PRenderInterface::kClearDepth) != 0) {
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((clearMask & PRenderInterface::kClearStencil) != 0) {
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    return bits;
}

PResult stringMarker(const char* text)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glStringMarkerGREMEDY == nullptr) {
        return PE_RESULT_UNSUPPORTED;
    }
    gl.glStringMarkerGREMEDY(0, text);
    return PE_RESULT_NO_ERROR;
}

} // namespace

bool PCoreGLRenderInterface::beginScene(uint32_t clearMask)
{
    (void)clear(clearMask);
    return true;
}

bool PCoreGLRenderInterface::clear(uint32_t clearMask)
{
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glClearDepth(clearDepth);
    glClear(glClearBits(clearMask));
    return true;
}

void PCoreGLRenderInterface::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glScissor(x, y, width, height);
}

void PCoreGLRenderInterface::setClearStencil(uint32_t value)
{
    glClearStencil(static_cast<GLint>(value));
}

void PCoreGLRenderInterface::setTextureMatrix(const float* matrix)
{
    if (matrix == nullptr) {
        return;
    }
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix);
}

PShaderInterface* PCoreGLRenderInterface::getShaderInterface(PShaderGroup*)
{
    return nullptr;
}

PShaderContext* PCoreGLRenderInterface::createShaderContext(PCameraNode* camera, uint32_t passMask)
{
    return new (std::nothrow) PShaderContext(this, camera, passMask);
}

bool PCoreGLRenderInterface::destroyShaderContext(PShaderContext* context)
{
    delete context;
    return true;
}

PResult PCoreGLRenderInterface::reserved22(uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::reserved23(uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

bool PCoreGLRenderInterface::drawArrays(uint32_t primitive, uint32_t first, uint32_t count)
{
    if (!isPrimitive(primitive)) {
        return false;
    }
    glDrawArrays(kPrimitiveModes[primitive], static_cast<GLint>(first), static_cast<GLsizei>(count));
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawElements(uint32_t primitive, uint32_t count, uint32_t indexType,
                                          const void* indices)
{
    if (!isPrimitive(primitive)) {
        return false;
    }
    uint32_t bufferName = 0;
    if (!findDynamicIndexBuffer(indices, bufferName)) {
        bufferName = 0;
    }
    bindElementBuffer(bufferName);
    glDrawElements(kPrimitiveModes[primitive], static_cast<GLsizei>(count), glIndexType(indexType), indices);
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest,
                                               uint32_t count, uint32_t indexType, const void* indices)
{
    if (!isPrimitive(primitive)) {
        return false;
    }
    // Indices outside the dynamic buffers are drawn with whatever element buffer is bound.
    uint32_t bufferName = 0;
    if (findDynamicIndexBuffer(indices, bufferName)) {
        bindElementBuffer(bufferName);
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glDrawRangeElements == nullptr) {
        glDrawElements(kPrimitiveModes[primitive], static_cast<GLsizei>(count), glIndexType(indexType),
                       indices);
    } else {
        gl.glDrawRangeElements(kPrimitiveModes[primitive], lowest, highest, static_cast<GLsizei>(count),
                               glIndexType(indexType), indices);
    }
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawIndexSource(PRenderIndexSource* indexSource)
{
    if (indexSource == nullptr || !isPrimitive(indexSource->getPrimitive()) ||
        indexSource->getIndexType() == nullptr) {
        return false;
    }
    const uint32_t kind = indexSource->getIndexType()->getBaseType();
    const GLenum type = kind == kDataTypeUint ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* indices = indexSource->getIndices();
    if (PCoreGLBufferBinding* binding = getBufferBinding(indexSource)) {
        bindElementBuffer(binding->bufferName);
        indices = nullptr;
    } else {
        bindElementBuffer(0);
        if (kind == kDataTypeUchar) {
            // Without a buffer 8-bit indices are drawn as they are.
            glDrawElements(kPrimitiveModes[indexSource->getPrimitive()],
                           static_cast<GLsizei>(indexSource->getCount()), GL_UNSIGNED_BYTE, indices);
            return glGetError() == GL_NO_ERROR;
        }
    }
    glDrawElements(kPrimitiveModes[indexSource->getPrimitive()],
                   static_cast<GLsizei>(indexSource->getCount()), type, indices);
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                                                 uint32_t instanceCount)
{
    bool drawn = true;
    for (uint32_t i = 0; i < instanceCount; ++i) {
        drawn = drawArrays(primitive, first, count) && drawn;
    }
    return drawn;
}

bool PCoreGLRenderInterface::drawIndexSourceInstanced(PRenderIndexSource* indexSource, uint32_t instanceCount)
{
    bool drawn = true;
    for (uint32_t i = 0; i < instanceCount; ++i) {
        drawn = drawIndexSource(indexSource) && drawn;
    }
    return drawn;
}

PResult PCoreGLRenderInterface::setBlendFunc(uint8_t, uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setBlendFuncSeparate(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setBlendColour(float, float, float, float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setAlphaFunc(uint8_t, uint32_t, float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setAlphaToCoverage(uint8_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setBlendEquation(uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setDepthTest(uint8_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setDepthMask(uint8_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setCullMode(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setPolygonMode(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setPolygonOffset(uint8_t, float, float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setColourMask(uint8_t, uint8_t, uint8_t, uint8_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setPointSize(float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setPointSpriteMask(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setStencilSeparate(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                   uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                   uint32_t, uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setDepthBounds(uint8_t, float, float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::drawDebugPrimitives(uint32_t, const float*, const float*, const uint32_t*,
                                                    uint32_t, const float*)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::drawDebugPrimitivesColoured(uint32_t, const float*,
                                                            const Vectormath::Aos::Vector4&, const uint32_t*,
                                                            uint32_t, const float*)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::drawDebugTexture(PTexture*, float, float, float, float)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PCoreGLRenderInterface::setDebugMarker(const char* text)
{
    if (text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return stringMarker(text);
}

PResult PCoreGLRenderInterface::beginDebugMarker(const char* text)
{
    if (text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::string marked(text);
    marked += "_Start";
    return stringMarker(marked.c_str());
}

PResult PCoreGLRenderInterface::endDebugMarker()
{
    return stringMarker("End");
}

} // namespace Ruviv
