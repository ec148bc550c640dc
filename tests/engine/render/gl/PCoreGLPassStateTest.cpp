/*
 * Checks how pass state is sent to GL, undone again and translated from engine values. A
 * PCoreGLPassState holds a record of settings, and apply sends just the groups named in a bit
 * mask; resetPassState sends the same groups from a shared default record. The GL tests therefore
 * bring the shared record and GL into agreement before they measure anything. The translation
 * tests compare numbers and records only and need no context. The shared record and the device
 * ranges are global, so changes to them carry over from one test to the next.
 */
#include "GLTestSupport.h"

#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLPassState.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Ruviv;

using PCoreGLPassStateTest = GLTest::GLFixture;

// Sixteen bits, one per state group; masking out a case's own bits gives all the other groups.
constexpr uint32_t kAllStateBits = 0xFFFF;

// One GL value a case expects: glGetFloatv of pname, element index. Values guarded by an enable
// that is off in the shared record are not sent on reset; those expectations say so.
struct Expectation
{
    GLenum pname;
    int index;
    double value;
    bool restoredByReset = true;
};

// A stencil pname of the back face: read with the back face active, as two-sided stencil reports it.
constexpr GLenum kBackFace = 0x10000;

// Reads one element of a GL state value as a double. A flagged pname makes the function call
// itself once with the back face active; the front face is made active again afterwards, so that
// later unflagged stencil reads report the front.
double glValue(GLenum pname, int index)
{
    if ((pname & kBackFace) != 0) {
        PCoreGLExtensions::get().glActiveStencilFaceEXT(GL_BACK);
        const double value = glValue(pname & ~kBackFace, index);
        PCoreGLExtensions::get().glActiveStencilFaceEXT(GL_FRONT);
        return value;
    }
    // Masks need the integer query: a float cannot hold all 32 bits.
    if (pname == GL_STENCIL_WRITEMASK || pname == GL_STENCIL_VALUE_MASK ||
        pname == GL_STENCIL_BACK_WRITEMASK || pname == GL_STENCIL_BACK_VALUE_MASK) {
        GLint values[4] = {};
        glGetIntegerv(pname, values);
        // A mask of all ones arrives as -1; going through uint32_t turns it into 4294967295, which
        // a double holds exactly.
        return static_cast<double>(static_cast<uint32_t>(values[index]));
    }
    // glGetFloatv writes as many values as the pname has, whatever index is wanted, so the buffer
    // has room for a full 4 by 4 matrix.
    GLfloat values[16] = {};
    glGetFloatv(pname, values);
    return values[index];
}

// One change to an otherwise default record, the mask that should send it, and the GL values that
// prove it arrived.
struct ApplyCase
{
    const char* name;
    uint32_t mask;
    void (*configure)(PCoreGLStateRecord& state);
    // GL values after the pass state is applied; resetPassState of the mask must then give back what
    // they were before.
    std::vector<Expectation> applied;
};

// Each entry changes fields of a single state group, so its mask alone must produce the listed
// values and all other bits together must leave them untouched.
const ApplyCase kApplyCases[] = {
    {"blend, equal pairs",
     kPassStateBlend,
     [](PCoreGLStateRecord& s) {
         // Colour and alpha use the same factors here, while the next case gives four different
         // ones; all four are read in both, so either way of sending them must set the alpha pair
         // as well.
         s.blendEnable = true;
         s.blendSourceColor = s.blendSourceAlpha = GL_SRC_ALPHA;
         s.blendDestColor = s.blendDestAlpha = GL_ONE_MINUS_SRC_ALPHA;
     },
     {{GL_BLEND, 0, 1},
      {GL_BLEND_SRC_RGB, 0, GL_SRC_ALPHA, false},
      {GL_BLEND_DST_RGB, 0, GL_ONE_MINUS_SRC_ALPHA, false},
      {GL_BLEND_SRC_ALPHA, 0, GL_SRC_ALPHA, false},
      {GL_BLEND_DST_ALPHA, 0, GL_ONE_MINUS_SRC_ALPHA, false}}},
    {"blend, separate factors",
     kPassStateBlend,
     [](PCoreGLStateRecord& s) {
         s.blendEnable = true;
         s.blendSourceColor = GL_SRC_ALPHA;
         s.blendDestColor = GL_ONE;
         s.blendSourceAlpha = GL_ZERO;
         s.blendDestAlpha = GL_DST_ALPHA;
     },
     {{GL_BLEND, 0, 1},
      {GL_BLEND_SRC_RGB, 0, GL_SRC_ALPHA, false},
      {GL_BLEND_DST_RGB, 0, GL_ONE, false},
      {GL_BLEND_SRC_ALPHA, 0, GL_ZERO, false},
      {GL_BLEND_DST_ALPHA, 0, GL_DST_ALPHA, false}}},
    {"blend colour",
     kPassStateBlendColor,
     [](PCoreGLStateRecord& s) { s.blendColor = Vectormath::Aos::Vector4(0.25f, 0.5f, 0.75f, 1.0f); },
     {{GL_BLEND_COLOR, 0, 0.25}, {GL_BLEND_COLOR, 2, 0.75}, {GL_BLEND_COLOR, 3, 1.0}}},
    {"blend equations",
     kPassStateBlendEquation,
     [](PCoreGLStateRecord& s) {
         s.blendEquationColor = GL_FUNC_SUBTRACT;
         s.blendEquationAlpha = GL_MAX;
     },
     {{GL_BLEND_EQUATION_RGB, 0, GL_FUNC_SUBTRACT}, {GL_BLEND_EQUATION_ALPHA, 0, GL_MAX}}},
    {"alpha test",
     kPassStateAlphaTest,
     [](PCoreGLStateRecord& s) {
         s.alphaTestEnable = true;
         s.alphaFunction = GL_GEQUAL;
         s.alphaReference = 0.5f;
     },
     {{GL_ALPHA_TEST, 0, 1}, {GL_ALPHA_TEST_FUNC, 0, GL_GEQUAL, false}, {GL_ALPHA_TEST_REF, 0, 0.5, false}}},
    {"alpha to coverage",
     kPassStateAlphaToDither,
     [](PCoreGLStateRecord& s) { s.alphaToCoverageEnable = true; },
     {{GL_SAMPLE_ALPHA_TO_COVERAGE, 0, 1}}},
    {"depth test off",
     kPassStateDepthTest,
     [](PCoreGLStateRecord& s) { s.depthTestEnable = false; },
     {{GL_DEPTH_TEST, 0, 0}}},
    {"depth function",
     kPassStateDepthTest,
     [](PCoreGLStateRecord& s) { s.depthFunction = GL_GREATER; },
     {{GL_DEPTH_TEST, 0, 1}, {GL_DEPTH_FUNC, 0, GL_GREATER}}},
    {"depth write",
     kPassStateDepthWrite,
     [](PCoreGLStateRecord& s) { s.depthWriteEnable = false; },
     {{GL_DEPTH_WRITEMASK, 0, 0}}},
    {"cull front faces",
     kPassStateCullFace,
     [](PCoreGLStateRecord& s) {
         s.cullEnable = true;
         s.cullFace = GL_FRONT;
         s.frontFace = GL_CW;
     },
     // A pass never sends the winding.
     {{GL_CULL_FACE, 0, 1}, {GL_CULL_FACE_MODE, 0, GL_FRONT, false}, {GL_FRONT_FACE, 0, GL_CCW}}},
    {"polygon offset",
     kPassStatePolygonOffset,
     [](PCoreGLStateRecord& s) {
         s.polygonOffsetEnable = true;
         s.polygonOffsetFactor = 2.0f;
         s.polygonOffsetUnits = 3.0f;
     },
     {{GL_POLYGON_OFFSET_FILL, 0, 1},
      {GL_POLYGON_OFFSET_FACTOR, 0, 2.0, false},
      {GL_POLYGON_OFFSET_UNITS, 0, 3.0, false}}},
    {"colour mask",
     kPassStateColorMask,
     [](PCoreGLStateRecord& s) {
         // Indices 1 and 3 are green and alpha; red is checked too, to show that the channels are
         // sent separately.
         s.colorMask[1] = false;
         s.colorMask[3] = false;
     },
     {{GL_COLOR_WRITEMASK, 0, 1}, {GL_COLOR_WRITEMASK, 1, 0}, {GL_COLOR_WRITEMASK, 3, 0}}},
    {"normalise",
     kPassStateNormalize,
     [](PCoreGLStateRecord& s) { s.normalizeEnable = true; },
     {{GL_NORMALIZE, 0, 1}}},
    {"line width",
     kPassStateLineWidth,
     [](PCoreGLStateRecord& s) { s.lineWidth = 1.5f; },
     {{GL_LINE_WIDTH, 0, 1.5}}},
    {"program point size",
     kPassStatePointSize,
     [](PCoreGLStateRecord& s) { s.pointSize = 0.0f; },
     {{GL_VERTEX_PROGRAM_POINT_SIZE, 0, 1}, {GL_POINT_SIZE, 0, 1.0}}},
    {"fixed point size",
     kPassStatePointSize,
     [](PCoreGLStateRecord& s) { s.pointSize = 4.0f; },
     {{GL_VERTEX_PROGRAM_POINT_SIZE, 0, 0}, {GL_POINT_SIZE, 0, 4.0}}},
    {"polygon mode",
     kPassStatePolygonFill,
     [](PCoreGLStateRecord& s) { s.polygonMode = GL_LINE; },
     {{GL_POLYGON_MODE, 0, GL_LINE}, {GL_POLYGON_MODE, 1, GL_LINE}}},
    {"one-sided stencil",
     kPassStateStencil,
     [](PCoreGLStateRecord& s) {
         // The back function is set to GL_NEVER on purpose: in mode 1 it must be ignored, and the
         // back face must report GL_EQUAL from the front settings. The write mask carries no
         // exception, so reset has to restore it even though the stencil test is then off.
         s.stencilMode = 1;
         s.stencilFront.function = GL_EQUAL;
         s.stencilFront.reference = 3;
         s.stencilFront.readMask = 0x0F;
         s.stencilFront.passOperation = GL_INCR;
         s.stencilFront.writeMask = 0xF0;
         s.stencilBack.function = GL_NEVER;
     },
     // Mode 1 puts the front settings on both faces.
     {{GL_STENCIL_TEST, 0, 1},
      {GL_STENCIL_FUNC, 0, GL_EQUAL, false},
      {GL_STENCIL_REF, 0, 3, false},
      {GL_STENCIL_VALUE_MASK, 0, 0x0F, false},
      {GL_STENCIL_PASS_DEPTH_PASS, 0, GL_INCR, false},
      {GL_STENCIL_WRITEMASK, 0, 0xF0},
      {kBackFace | GL_STENCIL_FUNC, 0, GL_EQUAL, false},
      {kBackFace | GL_STENCIL_PASS_DEPTH_PASS, 0, GL_INCR, false}}},
    {"two-sided stencil",
     kPassStateStencil,
     [](PCoreGLStateRecord& s) {
         // In mode 2 each face keeps its own settings: the front gets GL_LESS and GL_REPLACE, the
         // back GL_GREATER and GL_DECR_WRAP.
         s.stencilMode = 2;
         s.stencilFront.function = GL_LESS;
         s.stencilFront.failOperation = GL_REPLACE;
         s.stencilBack.function = GL_GREATER;
         s.stencilBack.depthFailOperation = GL_DECR_WRAP;
     },
     {{GL_STENCIL_TEST, 0, 1},
      {GL_STENCIL_TEST_TWO_SIDE_EXT, 0, 1},
      {GL_STENCIL_FUNC, 0, GL_LESS, false},
      {GL_STENCIL_FAIL, 0, GL_REPLACE, false},
      {kBackFace | GL_STENCIL_FUNC, 0, GL_GREATER, false},
      {kBackFace | GL_STENCIL_PASS_DEPTH_FAIL, 0, GL_DECR_WRAP, false}}},
};

// Each case runs through the same steps: bring GL to the defaults, note the values, apply every
// other group and expect no change, apply the group itself and expect the new values, then reset
// it and expect the noted ones.
TEST_F(PCoreGLPassStateTest, ApplySetsWhatTheMaskNamesAndResetGivesTheDefaultsBack)
{
    // The back face is read through the two-sided entry point, which Mesa has.
    ASSERT_NE(PCoreGLExtensions::get().glActiveStencilFaceEXT, nullptr);
    // The ranges are widened so that the width 1.5 and the size 4 in the table reach GL without
    // being clamped.
    getPointAndLineWidthRanges().maximumLineWidth = 8.0f;
    getPointAndLineWidthRanges().maximumPointSize = 8.0f;
    for (const ApplyCase& c : kApplyCases) {
        SCOPED_TRACE(c.name);
        // The record must be set to defaults before the reset, because the reset sends whatever
        // the record holds at that moment.
        getDefaultPassState().setDefaults();
        resetPassState(kAllStateBits);
        // Front-face reads need the front face active; earlier draws may have left the back one.
        PCoreGLExtensions::get().glActiveStencilFaceEXT(GL_FRONT);
        std::vector<double> before;
        for (const Expectation& e : c.applied) {
            before.push_back(glValue(e.pname, e.index));
        }
        // A new pass for each case, so that the fields changed by configure are its only
        // differences from a default pass.
        PCoreGLPassState pass;
        c.configure(pass.state);
        // The record already holds the changed fields at this point; a field sent under the wrong
        // bit would show up here.
        pass.apply(kAllStateBits & ~c.mask);
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_EQ(glValue(c.applied[i].pname, c.applied[i].index), before[i])
                << "changed by the other bits, pname 0x" << std::hex << c.applied[i].pname;
        }
        pass.apply(c.mask);
        for (const Expectation& e : c.applied) {
            EXPECT_NEAR(glValue(e.pname, e.index), e.value, 1e-6) << "pname 0x" << std::hex << e.pname;
        }
        resetPassState(c.mask);
        for (size_t i = 0; i < c.applied.size(); ++i) {
            // Those settings may still hold the pass's values, since their enable is off in the
            // default record.
            if (!c.applied[i].restoredByReset) {
                continue;
            }
            EXPECT_EQ(glValue(c.applied[i].pname, c.applied[i].index), before[i])
                << "not reset, pname 0x" << std::hex << c.applied[i].pname;
        }
        // An enumerant that GL rejects leaves the old value in place and raises an error, which
        // this catches even where no expectation reads that value.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A width of 7 comes down to the maximum of 2, and a size of 0.5 goes up to the minimum of 2. The
// size must not be 0, which would select the program point size instead.
TEST_F(PCoreGLPassStateTest, WidthsAndSizesAreClampedToTheDeviceRanges)
{
    PPointAndLineWidthRanges& ranges = getPointAndLineWidthRanges();
    // The reference above changes the global ranges in place, while this is a copy by value, used
    // to put them back at the end.
    const PPointAndLineWidthRanges saved = ranges;
    ranges.minimumLineWidth = 1.0f;
    ranges.maximumLineWidth = 2.0f;
    ranges.minimumPointSize = 2.0f;
    ranges.maximumPointSize = 3.0f;
    PCoreGLPassState pass;
    pass.state.lineWidth = 7.0f;
    pass.state.pointSize = 0.5f;
    pass.apply(kPassStateLineWidth | kPassStatePointSize);
    EXPECT_EQ(glValue(GL_LINE_WIDTH, 0), 2.0);
    EXPECT_EQ(glValue(GL_POINT_SIZE, 0), 2.0);
    ranges = saved;
}

// Reset follows the shared record, not fixed defaults: once blending is switched on there,
// resetting the blend group turns it on in GL.
TEST_F(PCoreGLPassStateTest, ResetUsesTheSharedRecordAsTheRenderInterfaceLeftIt)
{
    getDefaultPassState().setDefaults();
    getDefaultPassState().blendEnable = true;
    getDefaultPassState().blendSourceColor = getDefaultPassState().blendSourceAlpha = GL_ONE;
    getDefaultPassState().blendDestColor = getDefaultPassState().blendDestAlpha = GL_ONE;
    resetPassState(kPassStateBlend);
    EXPECT_EQ(glValue(GL_BLEND, 0), 1.0);
    // With the enable on in the shared record, the factors behind it are sent as well, unlike in
    // the table cases where it is off.
    EXPECT_EQ(glValue(GL_BLEND_DST_RGB, 0), GL_ONE);
    // The record is global, so it is returned to its defaults and sent again before the test ends.
    getDefaultPassState().setDefaults();
    resetPassState(kPassStateBlend);
    EXPECT_EQ(glValue(GL_BLEND, 0), 0.0);
}

// One engine number and what each of the five translators makes of it; the same number means
// something different to each.
struct TranslationCase
{
    uint32_t engineValue;
    uint32_t compare;
    uint32_t blendFactor;
    uint32_t equation;
    uint32_t polygonMode;
    uint32_t stencilOperation;
};

// The answer for a number outside a translator's range. Zero could not serve, because GL_ZERO is a
// valid blend factor with that value.
constexpr uint32_t kNone = GL_INVALID_ENUM;
// The ranges end at different points: compare functions and stencil operations at 7, blend factors
// at 14, equations at 4 and polygon modes at 2. For example, 3 is GL_EQUAL as a compare function
// and GL_MIN as an equation, but has no polygon mode. The row for 15 lies outside all of them.
constexpr TranslationCase kTranslations[] = {
    {0, GL_NEVER, GL_ZERO, GL_FUNC_ADD, GL_POINT, GL_KEEP},
    {1, GL_LESS, GL_ONE, GL_FUNC_SUBTRACT, GL_LINE, GL_ZERO},
    {2, GL_LEQUAL, GL_SRC_COLOR, GL_FUNC_REVERSE_SUBTRACT, GL_FILL, GL_REPLACE},
    {3, GL_EQUAL, GL_ONE_MINUS_SRC_COLOR, GL_MIN, kNone, GL_INCR},
    {4, GL_GREATER, GL_DST_COLOR, GL_MAX, kNone, GL_DECR},
    {5, GL_NOTEQUAL, GL_ONE_MINUS_DST_COLOR, kNone, kNone, GL_INCR_WRAP},
    {6, GL_GEQUAL, GL_SRC_ALPHA, kNone, kNone, GL_DECR_WRAP},
    {7, GL_ALWAYS, GL_ONE_MINUS_SRC_ALPHA, kNone, kNone, GL_INVERT},
    {8, kNone, GL_DST_ALPHA, kNone, kNone, kNone},
    {9, kNone, GL_ONE_MINUS_DST_ALPHA, kNone, kNone, kNone},
    {10, kNone, GL_CONSTANT_COLOR, kNone, kNone, kNone},
    {11, kNone, GL_ONE_MINUS_CONSTANT_COLOR, kNone, kNone, kNone},
    {12, kNone, GL_CONSTANT_ALPHA, kNone, kNone, kNone},
    {13, kNone, GL_ONE_MINUS_CONSTANT_ALPHA, kNone, kNone, kNone},
    {14, kNone, GL_SRC_ALPHA_SATURATE, kNone, kNone, kNone},
    {15, kNone, kNone, kNone, kNone, kNone},
};

TEST(PCoreGLPassStateTranslation, EngineValuesBecomeGLValues)
{
    for (const TranslationCase& c : kTranslations) {
        SCOPED_TRACE(c.engineValue);
        EXPECT_EQ(translateCompareFunction(c.engineValue), c.compare);
        EXPECT_EQ(translateBlendFactor(c.engineValue), c.blendFactor);
        EXPECT_EQ(translateBlendEquation(c.engineValue), c.equation);
        EXPECT_EQ(translatePolygonMode(c.engineValue), c.polygonMode);
        EXPECT_EQ(translateStencilOperation(c.engineValue), c.stencilOperation);
    }
}

// An engine cull mode with the enable and face it should become.
struct CullCase
{
    uint32_t engineMode;
    bool enabled;
    uint32_t face;
};

// Mode 0 turns culling off but still leaves GL_BACK as the face, so the record holds a valid
// enumerant either way.
constexpr CullCase kPassCullModes[] = {{0, false, GL_BACK}, {1, true, GL_BACK}, {2, true, GL_FRONT}};

TEST(PCoreGLPassStateTranslation, GroupPassStateIsTranslated)
{
    for (const CullCase& c : kPassCullModes) {
        SCOPED_TRACE(c.engineMode);
        PShaderGroupPass pass;
        pass.setCullFaceState(c.engineMode);
        PCoreGLPassState state;
        state.translateFrom(pass);
        // The mask must name the cull group alone: state that was not set on the group pass must
        // not be sent when the pass is applied.
        EXPECT_EQ(state.stateMask, kPassStateCullFace);
        EXPECT_EQ(state.state.cullEnable, c.enabled);
        EXPECT_EQ(state.state.cullFace, c.face);
        // The winding is recorded as GL_CW for all three modes, including the one with culling
        // off.
        EXPECT_EQ(state.state.frontFace, static_cast<uint32_t>(GL_CW));
    }
    PShaderGroupPass pass;
    // The factors are source colour, destination colour, source alpha and destination alpha; 6, 7,
    // 1 and 0 become GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE and GL_ZERO.
    pass.setBlendStateSeparate(true, 6, 7, 1, 0);
    pass.setDepthTestState(true, kCompareEqual);
    PStencilSet front;
    front.function = kCompareLequal;
    front.failOperation = 2;
    front.reference = 5;
    // Just a front set is given, so the translated record must come out in mode 1 with the front
    // function repeated for the back.
    pass.setStencilState(true, front);
    pass.setPolygonFillState(1);
    PCoreGLPassState state;
    state.translateFrom(pass);
    // An exact comparison: the four groups set above must be present and no other bit may be.
    EXPECT_EQ(state.stateMask,
              kPassStateBlend | kPassStateDepthTest | kPassStateStencil | kPassStatePolygonFill);
    EXPECT_TRUE(state.state.blendEnable);
    EXPECT_EQ(state.state.blendSourceColor, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(state.state.blendDestColor, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(state.state.blendSourceAlpha, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(state.state.blendDestAlpha, static_cast<uint32_t>(GL_ZERO));
    EXPECT_EQ(state.state.depthFunction, static_cast<uint32_t>(GL_EQUAL));
    EXPECT_EQ(state.state.stencilMode, 1u);
    EXPECT_EQ(state.state.stencilFront.function, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(state.state.stencilFront.failOperation, static_cast<uint32_t>(GL_REPLACE));
    // The reference is a plain number, not an enumerant, so it passes through unchanged, while the
    // fail operation 2 becomes GL_REPLACE.
    EXPECT_EQ(state.state.stencilFront.reference, 5u);
    EXPECT_EQ(state.state.stencilBack.function, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(state.state.polygonMode, static_cast<uint32_t>(GL_LINE));
}

} // namespace
