/*
 * Carries out the clears, draws and debug markers of the OpenGL render interface and hands out its
 * shaders and shader contexts. A draw checks the primitive kind, binds the element buffer if it is
 * indexed, empties GL's error flags, adds to the running totals, issues the call and reports
 * success from glGetError. The flags are emptied after the set-up, so errors raised there do not
 * count against the draw. Instanced drawing repeats plain draws, advancing the instance streams
 * before each one. The totals are shared by the whole process.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PUniqueName.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PShaderGroup.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace Ruviv {

namespace {

// GL primitive of each engine primitive kind; point sprites are points.
constexpr GLenum kPrimitiveModes[] = {GL_POINTS,     GL_LINES,          GL_LINE_LOOP,    GL_LINE_STRIP,
                                      GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                                      GL_QUAD_STRIP, GL_POINTS};
// Index of the table's last entry. It gives GL_POINTS just as kind 0 does, so the kind, not the GL
// mode, tells sprites from plain points.
constexpr uint32_t kPointSprite = 9;

bool isPrimitive(uint32_t primitive)
{
    // Valid kinds are 0 to 9. The draw methods test this before indexing kPrimitiveModes, which
    // would otherwise be read out of bounds.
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
    // Mask bits without a match below are dropped; a mask of 0 gives 0, and glClear then changes
    // no buffer.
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

// Point sprites are on for the one draw of kind 9.
class PointSprites
{
public:
    explicit PointSprites(uint32_t primitive) : on(primitive == kPointSprite)
    {
        if (on) {
            glEnable(GL_POINT_SPRITE);
        }
    }
    // Runs on leaving the draw method, after the return value with its glGetError has been worked
    // out.
    ~PointSprites()
    {
        if (on) {
            glDisable(GL_POINT_SPRITE);
        }
    }
    // A copy would have a destructor of its own and turn sprites off a second time, possibly
    // before the draw.
    PointSprites(const PointSprites&) = delete;
    PointSprites& operator=(const PointSprites&) = delete;

private:
    bool on;
};

PResult stringMarker(const char* text)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glStringMarkerGREMEDY == nullptr) {
        return PE_RESULT_UNSUPPORTED;
    }
    // A length of 0 tells GL to read the text up to its terminating zero.
    gl.glStringMarkerGREMEDY(0, text);
    return PE_RESULT_NO_ERROR;
}

// Error flags that earlier calls left standing would be taken for the draw's own: they are read
// off before it. GL keeps one flag per kind of error, so a few reads empty them.
void clearStaleErrors()
{
    // The cap keeps the loop finite should glGetError go on returning an error, as it can with no
    // context current.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

PCoreGLRenderInterface::DrawCounts drawCounts;

// Counts a draw of count elements in the GL mode.
void countDraw(GLenum mode, uint32_t count)
{
    // Counting happens before the GL call, so draws that then fail are included.
    ++drawCounts.draws;
    drawCounts.elements += count;
    switch (mode) {
    case GL_TRIANGLES:
        // Integer division drops an incomplete triangle: 7 elements count as 2.
        drawCounts.triangles += count / 3;
        break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // The first triangle takes three elements and each further element adds one, so 5 give 3.
        // The test keeps the unsigned subtraction from wrapping at 0 or 1.
        drawCounts.triangles += count > 2 ? count - 2 : 0;
        break;
    case GL_QUADS:
        // Two triangles for each whole quad: 10 elements make 2 quads, so 4 triangles.
        drawCounts.triangles += count / 4 * 2;
        break;
    case GL_QUAD_STRIP:
        // After the first two elements, each further pair closes a quad: 7 elements give 5 / 2 = 2
        // quads, so 4 triangles.
        drawCounts.triangles += count > 3 ? (count - 2) / 2 * 2 : 0;
        break;
    default:
        break;
    }
}

void drawRange(GLenum mode, uint32_t lowest, uint32_t highest, uint32_t count, GLenum type,
               const void* indices)
{
    countDraw(mode, count);
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    // The bounds are a hint to the driver and do not change what is drawn, so the plain call can
    // stand in. PCoreGLExtensions::load installs a fallback for this entry, so it is null only
    // before load has run.
    if (lowest == highest || gl.glDrawRangeElements == nullptr) {
        glDrawElements(mode, static_cast<GLsizei>(count), type, indices);
    } else {
        gl.glDrawRangeElements(mode, lowest, highest, static_cast<GLsizei>(count), type, indices);
    }
}

} // namespace

const PCoreGLRenderInterface::DrawCounts& PCoreGLRenderInterface::getDrawCounts()
{
    // The reference shows the live totals; to measure a span of drawing, copy them first and
    // subtract.
    return drawCounts;
}

bool PCoreGLRenderInterface::beginScene(uint32_t clearMask)
{
    (void)clear(clearMask);
    return true;
}

bool PCoreGLRenderInterface::clear(uint32_t clearMask)
{
    // Clear values are GL state, so colour and depth are set again before each clear. The stencil
    // value is not: it stays as setClearStencil last left it.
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
    // This acts on the active texture unit, so the caller selects the unit first. GL_TEXTURE
    // remains the matrix mode afterwards, and code that loads another matrix must set its own
    // mode.
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix);
}

PShaderInterface* PCoreGLRenderInterface::getShaderInterface(PShaderGroup* shaderGroup)
{
    if (shaderGroup == nullptr) {
        return nullptr;
    }
    // The group serves as the cache: a shader created below is added to it, so that a later call
    // can find it here by class.
    auto* shader = static_cast<PCoreGLShader*>(shaderGroup->findShader(&PCoreGLShader::classDescriptor));
    if (shader == nullptr) {
        PDatabase* database = shaderGroup->getDatabase();
        const PUniqueName name(database, "GLShader_%s",
                               shaderGroup->getName() != nullptr ? shaderGroup->getName() : "");
        // createObject hands the new object back through shader. On failure the group has not been
        // touched.
        if (name.c_str() == nullptr || database->createObject(name.c_str(), shader) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        (void)shaderGroup->addShader(shader);
    }
    (void)shader->updateFromShaderGroup(shaderGroup);
    return shader;
}

PShaderContext* PCoreGLRenderInterface::createShaderContext(PCameraNode* camera, uint32_t passMask)
{
    return PCoreGLShaderContext::create(this, camera, passMask);
}

bool PCoreGLRenderInterface::destroyShaderContext(PShaderContext* context)
{
    // Deleting null does nothing, so a null context also returns true.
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
    const PointSprites sprites(primitive);
    clearStaleErrors();
    countDraw(kPrimitiveModes[primitive], count);
    glDrawArrays(kPrimitiveModes[primitive], static_cast<GLint>(first), static_cast<GLsizei>(count));
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawElements(uint32_t primitive, uint32_t count, uint32_t indexType,
                                          const void* indices)
{
    if (!isPrimitive(primitive)) {
        return false;
    }
    const PointSprites sprites(primitive);
    uint32_t bufferName = 0;
    // Name 0 unbinds the element buffer, which makes GL read indices as a memory address. With a
    // buffer bound it would take the same pointer as an offset into that buffer.
    if (!findDynamicIndexBuffer(indices, bufferName)) {
        bufferName = 0;
    }
    bindElementBuffer(bufferName);
    clearStaleErrors();
    countDraw(kPrimitiveModes[primitive], count);
    glDrawElements(kPrimitiveModes[primitive], static_cast<GLsizei>(count), glIndexType(indexType), indices);
    return glGetError() == GL_NO_ERROR;
}

bool PCoreGLRenderInterface::drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest,
                                               uint32_t count, uint32_t indexType, const void* indices)
{
    if (!isPrimitive(primitive)) {
        return false;
    }
    const PointSprites sprites(primitive);
    // Indices outside the dynamic buffers are drawn with whatever element buffer is bound.
    uint32_t bufferName = 0;
    if (findDynamicIndexBuffer(indices, bufferName)) {
        bindElementBuffer(bufferName);
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    clearStaleErrors();
    countDraw(kPrimitiveModes[primitive], count);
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
    // Every refusal comes before primitive restart is enabled, so this return leaves no GL state
    // behind.
    if (indexSource == nullptr || !isPrimitive(indexSource->getPrimitive()) ||
        indexSource->getIndexType() == nullptr) {
        return false;
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    const bool restart = indexSource->isPrimitiveRestartEnabled() && gl.glPrimitiveRestartIndexNV != nullptr;
    if (restart) {
        glEnableClientState(GL_PRIMITIVE_RESTART_NV);
        gl.glPrimitiveRestartIndexNV(indexSource->getPrimitiveRestartValue());
    }
    const GLenum mode = kPrimitiveModes[indexSource->getPrimitive()];
    const uint32_t kind = indexSource->getIndexType()->getBaseType();
    // The address is kept apart from indices, which becomes null (offset 0) when the source's own
    // buffer is used; the retry below needs the address.
    const void* memory = indexSource->getIndices();
    const void* indices = memory;
    uint32_t bufferName = 0;
    GLenum type = kind == kDataTypeUint ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // Set when the draw reads the source's own buffer object, whose indices the source also keeps
    // in system memory. Indices in a dynamic index buffer live in that buffer's mapping only,
    // which is gone by the time of the draw: they are never drawn again from their address.
    bool fromOwnBuffer = false;
    if (!findDynamicIndexBuffer(indices, bufferName)) {
        PCoreGLBufferBinding* binding =
            indexSource->isA(&PDynamicIndexSource::classDescriptor) ? nullptr : getBufferBinding(indexSource);
        if (binding != nullptr) {
            bufferName = binding->bufferName;
            indices = nullptr;
            fromOwnBuffer = true;
        } else if (kind == kDataTypeUchar) {
            // Buffers hold 16-bit copies of 8-bit indices; memory holds them as they are.
            type = GL_UNSIGNED_BYTE;
        }
    }
    bindElementBuffer(bufferName);
    const uint32_t count = indexSource->getCount();
    clearStaleErrors();
    drawRange(mode, indexSource->getMinimumIndex(), indexSource->getMaximumIndex(), count, type, indices);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR && fromOwnBuffer && memory != nullptr) {
        // The buffer failed: draw once more from the copy in memory.
        bindElementBuffer(0);
        // For 8-bit indices the buffer draw used 16-bit copies, so the type goes back to bytes for
        // memory. The retry is counted as a draw of its own.
        drawRange(mode, indexSource->getMinimumIndex(), indexSource->getMaximumIndex(), count,
                  kind == kDataTypeUchar ? GL_UNSIGNED_BYTE : type, memory);
        error = glGetError();
    }
    // Restart is client state that outlasts the draw, so it is turned off only after the possible
    // retry.
    if (restart) {
        glDisableClientState(GL_PRIMITIVE_RESTART_NV);
    }
    return error == GL_NO_ERROR;
}

void PCoreGLRenderInterface::resetInstanceStreams()
{
    resetClientInstanceStreams();
    resetProgramInstanceInputs();
}

void PCoreGLRenderInterface::advanceInstanceStreams()
{
    advanceClientInstanceStreams();
    advanceProgramInstanceInputs();
}

bool PCoreGLRenderInterface::drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                                                 uint32_t instanceCount)
{
    bool drawn = true;
    resetInstanceStreams();
    for (uint32_t i = 0; i < instanceCount; ++i) {
        // The streams advance before the first draw too, so the reset has to leave them just ahead
        // of instance 0.
        advanceInstanceStreams();
        // The call stands left of && so that it is made even after an earlier failure. One failed
        // instance makes the result false; zero instances give true.
        drawn = drawArrays(primitive, first, count) && drawn;
    }
    return drawn;
}

bool PCoreGLRenderInterface::drawIndexSourceInstanced(PRenderIndexSource* indexSource, uint32_t instanceCount)
{
    bool drawn = true;
    resetInstanceStreams();
    for (uint32_t i = 0; i < instanceCount; ++i) {
        advanceInstanceStreams();
        drawn = drawIndexSource(indexSource) && drawn;
    }
    return drawn;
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
    // Tested before the string is built, which saves the work when no marker can be sent.
    if (PCoreGLExtensions::get().glStringMarkerGREMEDY == nullptr) {
        return PE_RESULT_UNSUPPORTED;
    }
    std::string marked(text);
    marked += "_Start";
    return stringMarker(marked.c_str());
}

PResult PCoreGLRenderInterface::endDebugMarker()
{
    // The end marker carries no name, so a begin and its end can be paired only by nesting.
    return stringMarker("End");
}

} // namespace Ruviv
