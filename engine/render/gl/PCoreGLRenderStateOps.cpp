/*
 * Implements the render interface's state setters and debug drawing. A setter turns engine values
 * into GL enums and byte flags into bools, then hands them to the matching apply function, which
 * updates GL and the shared default record together. The debug draws use fixed-function matrices
 * and client-side vertex arrays instead of buffers. They change GL for the length of one draw and
 * then use the record to put back the blend, depth and cull state they touched, so the record has
 * to be right before they run.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "core/PDataType.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLRenderState.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace Ruviv {

namespace {

// Only the compare function and the three operations are translated; the reference and both masks
// pass through as given. The operations come in the order stencil fail, depth fail, pass.
PCoreGLStencilFace stencilFace(uint32_t function, uint32_t reference, uint32_t mask, uint32_t fail,
                               uint32_t depthFail, uint32_t pass, uint32_t writeMask)
{
    PCoreGLStencilFace face;
    face.function = translateCompareFunction(function);
    face.reference = reference;
    face.readMask = mask;
    face.failOperation = translateStencilOperation(fail);
    face.depthFailOperation = translateStencilOperation(depthFail);
    face.passOperation = translateStencilOperation(pass);
    face.writeMask = writeMask;
    return face;
}

// A null matrix means identity, so with both matrices null the positions are taken as clip-space
// coordinates. The matrix mode stays at the one given here.
void loadIdentityOrMatrix(GLenum mode, const float* matrix)
{
    glMatrixMode(mode);
    if (matrix != nullptr) {
        glLoadMatrixf(matrix);
    } else {
        glLoadIdentity();
    }
}

} // namespace

PResult PCoreGLRenderInterface::setBlendFunc(uint8_t enable, uint32_t source, uint32_t destination)
{
    const uint32_t glSource = translateBlendFactor(source);
    const uint32_t glDestination = translateBlendFactor(destination);
    // Both factors are checked before anything is applied, so a bad one leaves GL and the record
    // as they were, even when the call only meant to switch blending off.
    if (glSource == GLEnum::kInvalidEnum || glDestination == GLEnum::kInvalidEnum) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    applyBlendFunc(enable != 0, glSource, glDestination);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setBlendFuncSeparate(uint8_t enable, uint32_t sourceColour,
                                                     uint32_t destinationColour, uint32_t sourceAlpha,
                                                     uint32_t destinationAlpha)
{
    const uint32_t factors[4] = {translateBlendFactor(sourceColour), translateBlendFactor(destinationColour),
                                 translateBlendFactor(sourceAlpha), translateBlendFactor(destinationAlpha)};
    // One untranslatable factor out of the four refuses the whole call, so a half-changed blend
    // state is impossible.
    if (std::find(factors, factors + 4, GLEnum::kInvalidEnum) != factors + 4) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    applyBlendFuncSeparate(enable != 0, factors[0], factors[1], factors[2], factors[3]);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setBlendColour(float red, float green, float blue, float alpha)
{
    applyBlendColour(red, green, blue, alpha);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setAlphaFunc(uint8_t enable, uint32_t function, float reference)
{
    applyAlphaFunc(enable != 0, translateCompareFunction(function), reference);
    return PE_RESULT_NO_ERROR;
}

// The second argument is ignored; only the switch has an effect.
PResult PCoreGLRenderInterface::setAlphaToCoverage(uint8_t enable, uint32_t)
{
    applyAlphaToCoverage(enable != 0);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setBlendEquation(uint32_t colourEquation, uint32_t alphaEquation)
{
    applyBlendEquation(translateBlendEquation(colourEquation), translateBlendEquation(alphaEquation));
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setDepthTest(uint8_t enable, uint32_t function)
{
    applyDepthTest(enable != 0, translateCompareFunction(function));
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setDepthMask(uint8_t enable)
{
    applyDepthMask(enable != 0);
    return PE_RESULT_NO_ERROR;
}

// Culling always takes back faces; the mode picks the winding that counts as front.
PResult PCoreGLRenderInterface::setCullMode(uint32_t mode)
{
    applyCullFace(mode != 0, GL_BACK);
    // Mode 0 just switches culling off and keeps the current winding. Mode 1 makes
    // counter-clockwise the front, and any other value makes clockwise the front.
    if (mode != 0) {
        applyFrontFace(mode == 1 ? GL_CCW : GL_CW);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setPolygonMode(uint32_t fill)
{
    applyPolygonMode(GL_FRONT_AND_BACK, translatePolygonMode(fill));
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setPolygonOffset(uint8_t enable, float factor, float units)
{
    applyPolygonOffset(enable != 0, factor, units);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setColourMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    applyColourMask(red != 0, green != 0, blue != 0, alpha != 0);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setPointSize(float size)
{
    const PPointAndLineWidthRanges& ranges = getPointAndLineWidthRanges();
    // The lower limit is applied first and the upper one last. With a range of 1 to 64, a size of
    // 100 becomes 64 and a size of 0.25 becomes 1.
    applyPointSize(std::min(std::max(size, ranges.minimumPointSize), ranges.maximumPointSize));
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setPointSpriteMask(uint32_t textureUnitMask)
{
    applyPointSpriteMask(textureUnitMask);
    return PE_RESULT_NO_ERROR;
}

PResult
PCoreGLRenderInterface::setStencilSeparate(uint8_t enable, uint32_t frontFunction, uint32_t frontReference,
                                           uint32_t frontMask, uint32_t frontFail, uint32_t frontDepthFail,
                                           uint32_t frontPass, uint32_t frontWriteMask, uint32_t backFunction,
                                           uint32_t backReference, uint32_t backMask, uint32_t backFail,
                                           uint32_t backDepthFail, uint32_t backPass, uint32_t backWriteMask)
{
    // The argument lists of the two faces have the same order, so each half maps straight onto one
    // stencilFace call.
    applyStencil(
        enable != 0,
        stencilFace(frontFunction, frontReference, frontMask, frontFail, frontDepthFail, frontPass,
                    frontWriteMask),
        stencilFace(backFunction, backReference, backMask, backFail, backDepthFail, backPass, backWriteMask));
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::setDepthBounds(uint8_t enable, float minimum, float maximum)
{
    // The one setter here that passes on its apply function's result, since depth bounds may be
    // unsupported.
    return applyDepthBounds(enable != 0, minimum, maximum);
}

PResult PCoreGLRenderInterface::drawDebugPrimitives(uint32_t primitive, const float* positions,
                                                    const float* colours, const uint32_t* indices,
                                                    uint32_t count, const float* matrix)
{
    if (positions == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Only the projection slot carries the caller's matrix, so that matrix must hold the whole
    // transform from positions to clip space.
    loadIdentityOrMatrix(GL_MODELVIEW, nullptr);
    loadIdentityOrMatrix(GL_PROJECTION, matrix);
    // With a buffer bound, GL would read the pointers below as offsets into it. Unbinding both
    // buffers makes them plain memory addresses.
    bindArrayBuffer(0);
    bindElementBuffer(0);
    // Four tightly packed floats per vertex, so the array must hold 16 bytes for each vertex
    // drawn.
    glVertexPointer(4, GL_FLOAT, 0, positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (colours != nullptr) {
        glColorPointer(4, GL_FLOAT, 0, colours);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    if (indices != nullptr) {
        // The range call needs the highest index used: indices 0, 2, 5, 2 give the range 0 to 5.
        // With a count of 0 there is no element to look at, so max_element must not be
        // dereferenced.
        const uint32_t highest = count != 0 ? *std::max_element(indices, indices + count) : 0;
        (void)drawRangeElements(primitive, 0, highest, count, kDataTypeUint, indices);
    } else {
        (void)drawArrays(primitive, 0, count);
    }
    // The arrays point at the caller's memory, so they are switched off before returning; a later
    // draw with them still on could read memory that is gone.
    glDisableClientState(GL_VERTEX_ARRAY);
    if (colours != nullptr) {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    return PE_RESULT_NO_ERROR;
}

// A colour that is not opaque blends over the scene without writing depth; the shared record is
// left as it was, and GL is put back to it afterwards.
PResult PCoreGLRenderInterface::drawDebugPrimitivesColoured(uint32_t primitive, const float* positions,
                                                            const Vectormath::Aos::Vector4& colour,
                                                            const uint32_t* indices, uint32_t count,
                                                            const float* matrix)
{
    if (positions == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PCoreGLStateRecord& record = getDefaultPassState();
    // Exactly 1.0 counts as opaque. An alpha of 0.5 takes the blended path, and so does one above
    // 1.
    const bool translucent = colour.getW() != 1.0f;
    if (translucent) {
        glDepthMask(GL_FALSE);
        // These calls go to GL directly instead of through the apply functions, which would
        // overwrite the record needed for the restore below.
        if (!record.blendEnable) {
            glEnable(GL_BLEND);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // No colour array is enabled here, so this current colour applies to each vertex.
    glColor4f(colour.getX(), colour.getY(), colour.getZ(), colour.getW());
    loadIdentityOrMatrix(GL_MODELVIEW, nullptr);
    loadIdentityOrMatrix(GL_PROJECTION, matrix);
    bindArrayBuffer(0);
    bindElementBuffer(0);
    glVertexPointer(4, GL_FLOAT, 0, positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (indices != nullptr) {
        const uint32_t highest = count != 0 ? *std::max_element(indices, indices + count) : 0;
        (void)drawRangeElements(primitive, 0, highest, count, kDataTypeUint, indices);
    } else {
        (void)drawArrays(primitive, 0, count);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (translucent) {
        // If the record has depth writes off, GL already stands at GL_FALSE and needs no call.
        if (record.depthWriteEnable) {
            glDepthMask(GL_TRUE);
        }
        // With blending off the factors have no effect, and applyBlendFunc and
        // applyBlendFuncSeparate send them again when they enable it, so disabling is enough.
        if (!record.blendEnable) {
            glDisable(GL_BLEND);
        } else if (record.blendSourceColor == record.blendSourceAlpha &&
                   record.blendDestColor == record.blendDestAlpha) {
            // Equal colour and alpha factors need only the core call; the extension entry point is
            // used just for state that differs between the two.
            glBlendFunc(record.blendSourceColor, record.blendDestColor);
        } else {
            PCoreGLExtensions::get().glBlendFuncSeparate(record.blendSourceColor, record.blendDestColor,
                                                         record.blendSourceAlpha, record.blendDestAlpha);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLRenderInterface::drawDebugTexture(PTexture* texture, float x0, float y0, float x1, float y1)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps the unit square onto the viewport with the origin at the lower left, so the corners are
    // fractions of it: 0.5, 0.5, 1, 1 fills the upper right quarter.
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const PCoreGLStateRecord& record = getDefaultPassState();
    // Copies are taken because the record is a live reference: the apply calls below overwrite
    // these fields, the depth function included.
    const bool depthTest = record.depthTestEnable;
    const uint32_t depthFunction = record.depthFunction;
    const bool cull = record.cullEnable;
    const uint32_t frontFace = record.frontFace;
    applyDepthTest(false, GL_LESS);
    applyCullFace(false, GL_BACK);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glActiveTexture != nullptr) {
        // The server-side and client-side texture units are selected separately; both must be unit
        // 0 for the bound texture and the coordinate array to meet.
        gl.glActiveTexture(GL_TEXTURE0);
    }
    if (gl.glClientActiveTexture != nullptr) {
        gl.glClientActiveTexture(GL_TEXTURE0);
    }
    glEnable(GL_TEXTURE_2D);
    bindTexture(texture);
    // With comparison on, a depth texture would return pass or fail results instead of its stored
    // values.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    bindArrayBuffer(0);
    bindElementBuffer(0);
    // Corners run lower left, lower right, upper left, upper right, the order in which a strip of
    // four vertices makes two triangles covering the rectangle.
    const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const float coordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // The compare mode belongs to the texture object, so it must be put back while the texture is
    // still bound. A null texture counts as having none.
    const bool compare = texture != nullptr && texture->isEnableCompare();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    applyCullFace(cull, GL_BACK);
    applyFrontFace(frontFace);
    // Goes through the apply function so that the record returns to the saved values along with
    // GL.
    applyDepthTest(depthTest, depthFunction);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
