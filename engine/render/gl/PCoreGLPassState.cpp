/*
 * Translates a shader pass's render state into GL values and sends chosen parts of it to GL.
 * translateFrom runs the engine's enumerations through lookup tables into a state record, and the
 * record's apply sends the parts whose bits are set in a mask. One shared record holds the state
 * outside of passes, and resetPassState sends parts of it to undo what a pass set. The shared
 * width ranges limit point sizes and line widths as they are sent.
 */
#include "render/gl/PCoreGLPassState.h"

#include "render/gl/PCoreGLExtensions.h"
#include "render/PShaderGroupPass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>

namespace Ruviv {

namespace {

// Engine compare order: less-or-equal comes before equal, unlike GL's own numbering.
constexpr uint32_t kCompareFunctions[] = {GL_NEVER,   GL_LESS,     GL_LEQUAL, GL_EQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// The position in the table is the engine's value, so the order must match the engine's
// enumeration: 6 gives GL_SRC_ALPHA and 7 GL_ONE_MINUS_SRC_ALPHA.
constexpr uint32_t kBlendFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_CONSTANT_COLOR,
                                      GL_ONE_MINUS_CONSTANT_COLOR,
                                      GL_CONSTANT_ALPHA,
                                      GL_ONE_MINUS_CONSTANT_ALPHA,
                                      GL_SRC_ALPHA_SATURATE};
constexpr uint32_t kBlendEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                        GL_MAX};
constexpr uint32_t kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL};
// Values 3 and 4 stop at the ends of the stencil range, while 5 and 6 wrap around.
constexpr uint32_t kStencilOperations[] = {GL_KEEP, GL_ZERO,      GL_REPLACE,   GL_INCR,
                                           GL_DECR, GL_INCR_WRAP, GL_DECR_WRAP, GL_INVERT};

// Takes the table's length N from its type, so a table can grow without a separate count to keep
// in step. With the 8 compare functions, 2 gives GL_LEQUAL and 8 gives GL_INVALID_ENUM.
template <size_t N> uint32_t lookUp(const uint32_t (&table)[N], uint32_t value)
{
    return value < N ? table[value] : GL_INVALID_ENUM;
}

void enable(GLenum capability, bool on)
{
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Translates the function and the three operations; the reference and both masks are plain numbers
// and pass through unchanged.
PCoreGLStencilFace translateStencilFace(const PStencilSet& set)
{
    PCoreGLStencilFace face;
    face.function = translateCompareFunction(set.function);
    face.reference = set.reference;
    face.readMask = set.mask;
    face.failOperation = translateStencilOperation(set.failOperation);
    face.depthFailOperation = translateStencilOperation(set.depthFailOperation);
    face.passOperation = translateStencilOperation(set.passOperation);
    face.writeMask = set.writeMask;
    return face;
}

// Writing to this record changes nothing in GL until apply or resetPassState sends the part
// concerned.
PCoreGLStateRecord defaultRecord;
// Both ranges run from 1 to 1 until they are filled in, so before that any positive point size and
// any line width is clamped to 1.
PPointAndLineWidthRanges ranges;

// With blending off the factors are not sent, so GL keeps the earlier ones until a record with
// blending on is applied.
void applyBlend(const PCoreGLStateRecord& s)
{
    if (!s.blendEnable) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // One call serves when colour and alpha share their factors; the separate entry point is
    // needed just when a pair differs.
    if (s.blendSourceColor == s.blendSourceAlpha && s.blendDestColor == s.blendDestAlpha) {
        glBlendFunc(s.blendSourceColor, s.blendDestColor);
    } else {
        PCoreGLExtensions::get().glBlendFuncSeparate(s.blendSourceColor, s.blendDestColor, s.blendSourceAlpha,
                                                     s.blendDestAlpha);
    }
}

// Sends the stencil state through whichever two-sided extension is there. Mode 0 turns the test
// off, and a mode other than 0 or 1 uses the back face's own settings.
void applyStencil(const PCoreGLStateRecord& s)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (s.stencilMode == 0) {
        if (gl.glActiveStencilFaceEXT != nullptr) {
            glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        }
        glDisable(GL_STENCIL_TEST);
        // The write mask matters even with the test off, because glClear obeys it when it clears
        // the stencil buffer.
        glStencilMask(s.stencilFront.writeMask);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    if (gl.glActiveStencilFaceEXT != nullptr) {
        glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    }
    // One-sided stencil puts the front settings on both faces.
    const PCoreGLStencilFace& back = s.stencilMode == 1 ? s.stencilFront : s.stencilBack;
    // The back face goes first so that GL_FRONT is left as the active face: later plain stencil
    // calls, such as the glStencilMask above, then act on the front.
    applyStencilFace(back, GL_BACK);
    applyStencilFace(s.stencilFront, GL_FRONT);
    // The ATI extension sets both faces' functions in one call with a single reference and read
    // mask, so it can't be done per face in applyStencilFace. The front face's reference and mask
    // serve for both.
    if (gl.glActiveStencilFaceEXT == nullptr && gl.glStencilFuncSeparateATI != nullptr) {
        gl.glStencilFuncSeparateATI(s.stencilFront.function, back.function,
                                    static_cast<int32_t>(s.stencilFront.reference), s.stencilFront.readMask);
    }
}

void applyPointSize(const PCoreGLStateRecord& s)
{
    // The size of 1 is a plain fixed value; while the vertex program setting is on, GL takes the
    // size from the program's output.
    if (s.pointSize <= 0.0f) {
        glPointSize(1.0f);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        return;
    }
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // With a device range of 1 to 64, a size of 100 is sent as 64 and 0.5 as 1.
    glPointSize(std::clamp(s.pointSize, ranges.minimumPointSize, ranges.maximumPointSize));
}

} // namespace

uint32_t translateCompareFunction(uint32_t engineValue)
{
    return lookUp(kCompareFunctions, engineValue);
}

uint32_t translateBlendFactor(uint32_t engineValue)
{
    return lookUp(kBlendFactors, engineValue);
}

uint32_t translateBlendEquation(uint32_t engineValue)
{
    return lookUp(kBlendEquations, engineValue);
}

uint32_t translatePolygonMode(uint32_t engineValue)
{
    return lookUp(kPolygonModes, engineValue);
}

uint32_t translateStencilOperation(uint32_t engineValue)
{
    return lookUp(kStencilOperations, engineValue);
}

// The GL 2.0 substitutes of Extensions make glBlendFuncSeparate and glBlendEquationSeparate always
// callable; the stencil and texture-unit entry points may be missing and are tested.
void PCoreGLStateRecord::apply(uint32_t mask) const
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    // The parts are independent: a clear bit leaves that part of GL as it is. Where a part has a
    // switch, its parameters are sent just when the switch is on.
    if ((mask & kPassStateBlend) != 0) {
        applyBlend(*this);
    }
    if ((mask & kPassStateBlendColor) != 0 && gl.glBlendColor != nullptr) {
        gl.glBlendColor(blendColor.getX(), blendColor.getY(), blendColor.getZ(), blendColor.getW());
    }
    if ((mask & kPassStateBlendEquation) != 0 && gl.glBlendEquationSeparate != nullptr) {
        gl.glBlendEquationSeparate(blendEquationColor, blendEquationAlpha);
    }
    if ((mask & kPassStateAlphaTest) != 0) {
        enable(GL_ALPHA_TEST, alphaTestEnable);
        if (alphaTestEnable) {
            glAlphaFunc(alphaFunction, alphaReference);
        }
    }
    if ((mask & kPassStateAlphaToDither) != 0) {
        enable(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverageEnable);
    }
    if ((mask & kPassStateDepthTest) != 0) {
        enable(GL_DEPTH_TEST, depthTestEnable);
        if (depthTestEnable) {
            glDepthFunc(depthFunction);
        }
    }
    if ((mask & kPassStateDepthWrite) != 0) {
        glDepthMask(depthWriteEnable ? GL_TRUE : GL_FALSE);
    }
    if ((mask & kPassStateCullFace) != 0) {
        // The winding is the render interface's: a pass picks the culled side only.
        enable(GL_CULL_FACE, cullEnable);
        if (cullEnable) {
            glCullFace(cullFace);
        }
    }
    if ((mask & kPassStateStencil) != 0) {
        applyStencil(*this);
    }
    if ((mask & kPassStatePolygonOffset) != 0) {
        enable(GL_POLYGON_OFFSET_FILL, polygonOffsetEnable);
        if (polygonOffsetEnable) {
            glPolygonOffset(polygonOffsetFactor, polygonOffsetUnits);
        }
    }
    if ((mask & kPassStateColorMask) != 0) {
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
    if ((mask & kPassStateNormalize) != 0) {
        enable(GL_NORMALIZE, normalizeEnable);
    }
    if ((mask & kPassStateLineWidth) != 0) {
        // glLineWidth rejects a width of 0 or less, and the clamp's lower limit also catches that
        // case.
        glLineWidth(std::clamp(lineWidth, ranges.minimumLineWidth, ranges.maximumLineWidth));
    }
    if ((mask & kPassStatePointSize) != 0) {
        applyPointSize(*this);
    }
    if ((mask & kPassStatePointTexCoordMask) != 0) {
        applyPointSpriteCoordReplace(pointSpriteCoordReplaceMask);
    }
    if ((mask & kPassStatePolygonFill) != 0) {
        // translateFrom does not write polygonModeFace, so a pass keeps the record's default of
        // both faces.
        glPolygonMode(polygonModeFace, polygonMode);
    }
}

// Copies values whether or not the pass's mask names them; the mask is kept beside them and
// selects at apply time. The depth-bounds fields and polygonModeFace are not touched, so a reused
// record keeps what it had there.
void PCoreGLPassState::translateFrom(const PShaderGroupPass& pass)
{
    const PPassState& p = pass.getState();
    stateMask = pass.getStateMask();
    PCoreGLStateRecord& s = state;
    s.blendEnable = p.blendEnable != 0;
    s.blendSourceColor = translateBlendFactor(p.blendSourceColor);
    s.blendDestColor = translateBlendFactor(p.blendDestColor);
    s.blendSourceAlpha = translateBlendFactor(p.blendSourceAlpha);
    s.blendDestAlpha = translateBlendFactor(p.blendDestAlpha);
    s.blendColor =
        Vectormath::Aos::Vector4(p.blendColor[0], p.blendColor[1], p.blendColor[2], p.blendColor[3]);
    s.blendEquationColor = translateBlendEquation(p.blendEquationColor);
    s.blendEquationAlpha = translateBlendEquation(p.blendEquationAlpha);
    s.alphaTestEnable = p.alphaTestEnable != 0;
    s.alphaFunction = translateCompareFunction(p.alphaTestFunction);
    s.alphaReference = p.alphaTestReference;
    s.alphaToCoverageEnable = p.alphaToDitherEnable != 0;
    s.depthTestEnable = p.depthTestEnable != 0;
    s.depthFunction = translateCompareFunction(p.depthTestFunction);
    s.depthWriteEnable = p.depthWriteEnable != 0;
    s.cullEnable = p.cullFace != 0;
    // The engine's value is both switch and side: 0 turns culling off, 2 culls the front, and
    // another non-zero value culls the back.
    s.cullFace = p.cullFace == 2 ? GL_FRONT : GL_BACK;
    // Never sent by a pass (the render interface owns the winding); kept for the record's sake.
    s.frontFace = GL_CW;
    s.stencilMode = p.stencilMode;
    s.stencilFront = translateStencilFace(p.stencilFront);
    s.stencilBack = translateStencilFace(p.stencilBack);
    s.polygonOffsetEnable = p.polygonOffsetEnable != 0;
    s.polygonOffsetFactor = p.polygonOffsetFactor;
    s.polygonOffsetUnits = p.polygonOffsetUnits;
    s.polygonMode = translatePolygonMode(p.polygonFill);
    for (int i = 0; i < 4; ++i) {
        s.colorMask[i] = p.colorMask[i] != 0;
    }
    s.pointSize = p.pointSize;
    s.pointSpriteCoordReplaceMask = p.pointTexCoordMask;
    s.normalizeEnable = p.normalizeEnable != 0;
    s.lineWidth = p.lineWidth;
}

// Returns the record itself, not a copy, so callers change the state that later resets restore.
PCoreGLStateRecord& getDefaultPassState()
{
    return defaultRecord;
}

void resetPassState(uint32_t mask)
{
    defaultRecord.apply(mask);
}

// The EXT path selects the face and then uses the plain stencil calls, which leaves that face
// selected; the order of calls for two faces therefore matters. The ATI path sends the operations
// alone, and applyStencil follows with the functions.
void applyStencilFace(const PCoreGLStencilFace& face, uint32_t which)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glActiveStencilFaceEXT != nullptr) {
        gl.glActiveStencilFaceEXT(which);
        glStencilOp(face.failOperation, face.depthFailOperation, face.passOperation);
        glStencilMask(face.writeMask);
        glStencilFunc(face.function, static_cast<GLint>(face.reference), face.readMask);
    } else if (gl.glStencilOpSeparateATI != nullptr) {
        gl.glStencilOpSeparateATI(which, face.failOperation, face.depthFailOperation, face.passOperation);
    }
}

// Writes all eight units, so units whose bit is clear are switched off as well. A mask of 5
// (binary 101) turns replacement on for units 0 and 2 and off for the other six.
void applyPointSpriteCoordReplace(uint32_t mask)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glActiveTexture == nullptr) {
        return;
    }
    for (uint32_t unit = 0; unit < 8; ++unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, (mask >> unit) & 1u);
    }
    // Without this, unit 7 would stay active and later texture calls would go to it.
    gl.glActiveTexture(GL_TEXTURE0);
}

PPointAndLineWidthRanges& getPointAndLineWidthRanges()
{
    return ranges;
}

} // namespace Ruviv
