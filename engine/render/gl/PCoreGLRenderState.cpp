/*
 * Sends render state to GL and mirrors it in the shared default record. Each function writes the
 * record first and then makes its GL calls, so code that changes GL for a while can read back what
 * to restore. Blend factors, alpha, depth and cull functions, polygon offset and depth bounds are
 * recorded even when their feature is switched off, but reach GL only when it is switched on.
 * Calls that depend on an optional entry point check for it where GL may lack it, and the record
 * is filled in either way.
 */
#include "render/gl/PCoreGLRenderState.h"

#include "render/gl/PCoreGLExtensions.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace Ruviv {

namespace {

void enable(GLenum capability, bool on)
{
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void applyBlendFunc(bool on, uint32_t source, uint32_t destination)
{
    // One factor pair serves colour and alpha, so both halves of the record get the same values.
    // drawDebugPrimitivesColoured compares the halves to tell whether a plain glBlendFunc can
    // restore the state.
    PCoreGLStateRecord& record = getDefaultPassState();
    record.blendEnable = on;
    record.blendSourceColor = record.blendSourceAlpha = source;
    record.blendDestColor = record.blendDestAlpha = destination;
    enable(GL_BLEND, on);
    if (on) {
        glBlendFunc(source, destination);
    }
}

void applyBlendFuncSeparate(bool on, uint32_t sourceColour, uint32_t destinationColour, uint32_t sourceAlpha,
                            uint32_t destinationAlpha)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.blendEnable = on;
    record.blendSourceColor = sourceColour;
    record.blendDestColor = destinationColour;
    record.blendSourceAlpha = sourceAlpha;
    record.blendDestAlpha = destinationAlpha;
    enable(GL_BLEND, on);
    if (on) {
        PCoreGLExtensions::get().glBlendFuncSeparate(sourceColour, destinationColour, sourceAlpha,
                                                     destinationAlpha);
    }
}

void applyBlendColour(float red, float green, float blue, float alpha)
{
    getDefaultPassState().blendColor = Vectormath::Aos::Vector4(red, green, blue, alpha);
    // Where the entry point is missing, the colour is only recorded and GL keeps its own.
    if (PCoreGLExtensions::get().glBlendColor != nullptr) {
        PCoreGLExtensions::get().glBlendColor(red, green, blue, alpha);
    }
}

void applyAlphaFunc(bool on, uint32_t function, float reference)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.alphaTestEnable = on;
    record.alphaFunction = function;
    record.alphaReference = reference;
    enable(GL_ALPHA_TEST, on);
    if (on) {
        glAlphaFunc(function, reference);
    }
}

void applyAlphaToCoverage(bool on)
{
    getDefaultPassState().alphaToCoverageEnable = on;
    enable(GL_SAMPLE_ALPHA_TO_COVERAGE, on);
}

void applyBlendEquation(uint32_t colour, uint32_t alpha)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.blendEquationColor = colour;
    record.blendEquationAlpha = alpha;
    if (PCoreGLExtensions::get().glBlendEquationSeparate != nullptr) {
        PCoreGLExtensions::get().glBlendEquationSeparate(colour, alpha);
    }
}

// GL neither tests nor writes depth while GL_DEPTH_TEST is off, whatever applyDepthMask has set,
// so a pass that only wants depth writes still needs the test on.
void applyDepthTest(bool on, uint32_t function)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.depthTestEnable = on;
    record.depthFunction = function;
    enable(GL_DEPTH_TEST, on);
    if (on) {
        glDepthFunc(function);
    }
}

void applyDepthMask(bool on)
{
    getDefaultPassState().depthWriteEnable = on;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void applyCullFace(bool on, uint32_t face)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.cullEnable = on;
    record.cullFace = face;
    enable(GL_CULL_FACE, on);
    if (on) {
        glCullFace(face);
    }
}

void applyFrontFace(uint32_t winding)
{
    getDefaultPassState().frontFace = winding;
    glFrontFace(winding);
}

void applyStencil(bool on, const PCoreGLStencilFace& front, const PCoreGLStencilFace& back)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    // The record knows only two modes here: 2 for two-sided and 0 for off.
    record.stencilMode = on ? 2 : 0;
    record.stencilFront = front;
    record.stencilBack = back;
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    // Two-sided stencil is only a capability where its extension exists; elsewhere the enum
    // would be an error.
    const bool twoSide = gl.glActiveStencilFaceEXT != nullptr;
    if (on) {
        glEnable(GL_STENCIL_TEST);
        if (twoSide) {
            glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        } else if (gl.glStencilFuncSeparateATI != nullptr) {
            // This entry point takes one reference and one read mask for both faces, so the front
            // face's values are used for the pair.
            gl.glStencilFuncSeparateATI(front.function, back.function, static_cast<GLint>(front.reference),
                                        front.readMask);
        }
    } else {
        if (twoSide) {
            glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        }
        glDisable(GL_STENCIL_TEST);
    }
    // Unlike the blend or depth functions, both faces are sent even when the test is off.
    applyStencilFace(front, GL_FRONT);
    applyStencilFace(back, GL_BACK);
}

void applyPolygonOffset(bool on, float factor, float units)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.polygonOffsetEnable = on;
    record.polygonOffsetFactor = factor;
    record.polygonOffsetUnits = units;
    enable(GL_POLYGON_OFFSET_FILL, on);
    if (on) {
        glPolygonOffset(factor, units);
    }
}

void applyColourMask(bool red, bool green, bool blue, bool alpha)
{
    // The array's order is red, green, blue, alpha, the same as glColorMask's arguments.
    bool* mask = getDefaultPassState().colorMask;
    mask[0] = red;
    mask[1] = green;
    mask[2] = blue;
    mask[3] = alpha;
    glColorMask(red, green, blue, alpha);
}

void applyPointSize(float size)
{
    getDefaultPassState().pointSize = size;
    if (size <= 0.0f) {
        // glPointSize rejects sizes of 0 or less, so GL gets a valid 1 while the vertex program
        // decides. A size of 0 gives glPointSize(1) with program sizing on; a size of 4 turns
        // program sizing off and sends 4.
        glPointSize(1.0f);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    } else {
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glPointSize(size);
    }
}

void applyPointSpriteMask(uint32_t mask)
{
    getDefaultPassState().pointSpriteCoordReplaceMask = mask;
    applyPointSpriteCoordReplace(mask);
}

void applyPolygonMode(uint32_t faces, uint32_t mode)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.polygonModeFace = faces;
    record.polygonMode = mode;
    glPolygonMode(faces, mode);
}

PResult applyDepthBounds(bool on, float minimum, float maximum)
{
    PCoreGLStateRecord& record = getDefaultPassState();
    record.depthBoundsEnable = on;
    record.depthBoundsMinimum = minimum;
    record.depthBoundsMaximum = maximum;
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    // Leaves before touching the capability, because its enum is an error without the extension.
    if (gl.glDepthBoundsEXT == nullptr) {
        return PE_RESULT_UNSUPPORTED;
    }
    if (on) {
        glEnable(GL_DEPTH_BOUNDS_TEST_EXT);
        gl.glDepthBoundsEXT(minimum, maximum);
    } else {
        glDisable(GL_DEPTH_BOUNDS_TEST_EXT);
    }
    return PE_RESULT_NO_ERROR;
}

PResult applyNormalize(bool on)
{
    getDefaultPassState().normalizeEnable = on;
    enable(GL_NORMALIZE, on);
    return PE_RESULT_NO_ERROR;
}

// Expects a width above 0, the only kind glLineWidth takes.
PResult applyLineWidth(float width)
{
    getDefaultPassState().lineWidth = width;
    glLineWidth(width);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
