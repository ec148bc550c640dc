#include "GLTestSupport.h"

#include "core/PDataType.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLPassState.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/PShaderGroupPass.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;

using PCoreGLDrawingTest = GLTest::GLFixture;

GLint integer(GLenum pname)
{
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}

// A stencil value of one face: two-sided stencil reports the state of the active face.
GLint stencil(GLenum face, GLenum pname)
{
    PCoreGLExtensions::get().glActiveStencilFaceEXT(face);
    const GLint value = integer(pname);
    PCoreGLExtensions::get().glActiveStencilFaceEXT(GL_FRONT);
    return value;
}

struct CullCase
{
    uint32_t mode;
    bool enabled;
    GLint frontFace;
};

TEST_F(PCoreGLDrawingTest, CullModesCullBackFacesOfTheChosenWinding)
{
    // Mode 0 leaves the winding as the mode before it set it.
    constexpr CullCase kCases[] = {
        {1, true, GL_CCW}, {2, true, GL_CW}, {0, false, GL_CW}, {1, true, GL_CCW}, {0, false, GL_CCW}};
    for (const CullCase& c : kCases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(renderInterface->setCullMode(c.mode), PE_RESULT_NO_ERROR);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.enabled);
        EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
        EXPECT_EQ(integer(GL_FRONT_FACE), c.frontFace);
        const PCoreGLStateRecord& record = getDefaultPassState();
        EXPECT_EQ(record.cullEnable, c.enabled);
        EXPECT_EQ(record.frontFace, static_cast<uint32_t>(c.frontFace));
    }
}

struct DepthCase
{
    uint8_t enable;
    uint32_t engineFunction;
    GLint function;
    uint8_t write;
};

TEST_F(PCoreGLDrawingTest, DepthStateGoesToGLAndTheRecord)
{
    constexpr DepthCase kCases[] = {{1, kCompareLequal, GL_LEQUAL, 1},
                                    {1, kCompareEqual, GL_EQUAL, 0},
                                    {1, kCompareGreater, GL_GREATER, 1},
                                    {0, kCompareAlways, GL_GREATER, 0}};
    for (const DepthCase& c : kCases) {
        SCOPED_TRACE(c.engineFunction);
        ASSERT_EQ(renderInterface->setDepthTest(c.enable, c.engineFunction), PE_RESULT_NO_ERROR);
        ASSERT_EQ(renderInterface->setDepthMask(c.write), PE_RESULT_NO_ERROR);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.enable != 0);
        // A disabled test leaves GL's function as it was.
        EXPECT_EQ(integer(GL_DEPTH_FUNC), c.function);
        EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), c.write);
        const PCoreGLStateRecord& record = getDefaultPassState();
        EXPECT_EQ(record.depthTestEnable, c.enable != 0);
        EXPECT_EQ(record.depthFunction, translateCompareFunction(c.engineFunction));
        EXPECT_EQ(record.depthWriteEnable, c.write != 0);
    }
}

struct StencilCase
{
    const char* name;
    bool separate;
    uint8_t enable;
    uint32_t frontFunction;
    uint32_t backFunction;
    uint32_t frontPass;
    uint32_t backPass;
    GLint glFront;
    GLint glBack;
    GLint glFrontPass;
    GLint glBackPass;
};

TEST_F(PCoreGLDrawingTest, StencilStateSetsBothFaces)
{
    constexpr StencilCase kCases[] = {
        {"one-sided", false, 1, kCompareEqual, kCompareEqual, 2, 2, GL_EQUAL, GL_EQUAL, GL_REPLACE,
         GL_REPLACE},
        {"two-sided", true, 1, kCompareLess, kCompareGequal, 3, 7, GL_LESS, GL_GEQUAL, GL_INCR, GL_INVERT},
        {"off", true, 0, kCompareNever, kCompareNotEqual, 0, 5, GL_NEVER, GL_NOTEQUAL, GL_KEEP, GL_INCR_WRAP},
    };
    for (const StencilCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const PResult result =
            c.separate
                ? renderInterface->setStencilSeparate(c.enable, c.frontFunction, 4, 0xFF, 0, 0, c.frontPass,
                                                      0x0F, c.backFunction, 4, 0xFF, 0, 0, c.backPass, 0x0F)
                : renderInterface->setStencil(c.enable, c.frontFunction, 4, 0xFF, 0, 0, c.frontPass, 0x0F);
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, c.enable != 0);
        // The back face's state is the two-sided one only while two-sided stencil is on.
        if (c.enable != 0) {
            EXPECT_EQ(stencil(GL_FRONT, GL_STENCIL_FUNC), c.glFront);
            EXPECT_EQ(stencil(GL_BACK, GL_STENCIL_FUNC), c.glBack);
            EXPECT_EQ(stencil(GL_FRONT, GL_STENCIL_PASS_DEPTH_PASS), c.glFrontPass);
            EXPECT_EQ(stencil(GL_BACK, GL_STENCIL_PASS_DEPTH_PASS), c.glBackPass);
            EXPECT_EQ(stencil(GL_BACK, GL_STENCIL_REF), 4);
            EXPECT_EQ(stencil(GL_FRONT, GL_STENCIL_WRITEMASK), 0x0F);
        }
        const PCoreGLStateRecord& record = getDefaultPassState();
        EXPECT_EQ(record.stencilMode, c.enable != 0 ? 2u : 0u);
        EXPECT_EQ(record.stencilFront.function, static_cast<uint32_t>(c.glFront));
        EXPECT_EQ(record.stencilBack.passOperation, static_cast<uint32_t>(c.glBackPass));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(PCoreGLDrawingTest, BlendFactorsOutsideTheTableAreRefused)
{
    EXPECT_EQ(renderInterface->setBlendFunc(1, 15, 1), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(renderInterface->setBlendFuncSeparate(1, 6, 7, 6, 99), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    ASSERT_EQ(renderInterface->setBlendFuncSeparate(1, 6, 7, 1, 0), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ZERO);
    ASSERT_EQ(renderInterface->setBlendFunc(0, 1, 1), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(getDefaultPassState().blendSourceAlpha, static_cast<uint32_t>(GL_ONE));
}

TEST_F(PCoreGLDrawingTest, PointSizesAreClampedToTheDevice)
{
    PPointAndLineWidthRanges& ranges = getPointAndLineWidthRanges();
    const PPointAndLineWidthRanges saved = ranges;
    struct Case
    {
        float smallest;
        float size;
        bool programSize;
        float glSize;
    };
    // A device whose smallest point is 0 lets 0 mean program-set sizes.
    constexpr Case kCases[] = {
        {0.0f, 0.0f, true, 1.0f}, {1.0f, 0.0f, false, 1.0f}, {1.0f, 3.0f, false, 3.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        ranges.minimumPointSize = c.smallest;
        ranges.maximumPointSize = 8.0f;
        ASSERT_EQ(renderInterface->setPointSize(c.size), PE_RESULT_NO_ERROR);
        EXPECT_EQ(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE) == GL_TRUE, c.programSize);
        GLfloat size = 0.0f;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, c.glSize);
    }
    ranges = saved;
}

TEST_F(PCoreGLDrawingTest, BeginSceneClearsWhatTheMaskNames)
{
    struct Case
    {
        uint32_t mask;
        uint8_t colour;
        float depth;
    };
    constexpr Case kCases[] = {
        {0, 0, 0.25f}, {1, 255, 0.25f}, {2, 0, 1.0f}, {1 | 2 | 8, 255, 1.0f}, {4, 0, 0.25f}};
    renderInterface->setViewport(0, 0, 64, 48);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mask);
        glClearColor(0, 0, 0, 0);
        glClearDepth(0.25);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderInterface->setClearColour(1.0f, 1.0f, 1.0f, 1.0f);
        renderInterface->setClearDepth(1.0f);
        EXPECT_TRUE(renderInterface->beginScene(c.mask));
        uint8_t pixel[4] = {};
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], c.colour);
        GLfloat depth = 0.0f;
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, c.depth, 1e-3);
        EXPECT_TRUE(renderInterface->endScene());
    }
}

TEST_F(PCoreGLDrawingTest, ViewportSwitchesTheScissorTestOnAndScissorMovesItAlone)
{
    glDisable(GL_SCISSOR_TEST);
    renderInterface->setViewport(2, 3, 40, 30);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 40);
    renderInterface->setScissor(1, 1, 5, 5);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[3], 5);
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 40);
}

TEST_F(PCoreGLDrawingTest, PointSpritesLastForTheirDraw)
{
    const float points[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glVertexPointer(4, GL_FLOAT, 0, points);
    glEnableClientState(GL_VERTEX_ARRAY);
    EXPECT_TRUE(renderInterface->drawArrays(9, 0, 1));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
    const uint32_t index = 0;
    EXPECT_TRUE(renderInterface->drawElements(9, 1, kDataTypeUint, &index));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
    EXPECT_FALSE(renderInterface->drawArrays(10, 0, 1));
    EXPECT_TRUE(renderInterface->drawArraysInstanced(0, 0, 1, 0));
    EXPECT_TRUE(renderInterface->drawArraysInstanced(0, 0, 1, 3));
    glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(PCoreGLDrawingTest, TranslucentDebugColourBlendsAndLeavesTheStateAsItWas)
{
    ASSERT_EQ(renderInterface->setDepthMask(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(renderInterface->setBlendFunc(0, 1, 0), PE_RESULT_NO_ERROR);
    renderInterface->setViewport(0, 0, 64, 48);
    renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    (void)renderInterface->clear(1 | 2);
    ASSERT_EQ(renderInterface->setDepthTest(0, kCompareAlways), PE_RESULT_NO_ERROR);
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    for (float alpha : {0.5f, 1.0f}) {
        SCOPED_TRACE(alpha);
        (void)renderInterface->clear(1);
        ASSERT_EQ(renderInterface->drawDebugPrimitivesColoured(
                      5, quad, Vectormath::Aos::Vector4(1, 1, 1, alpha), nullptr, 4, nullptr),
                  PE_RESULT_NO_ERROR);
        uint8_t pixel[4] = {};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_NEAR(pixel[0], alpha == 1.0f ? 255 : 128, 2);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    }
    EXPECT_EQ(renderInterface->drawDebugPrimitives(0, nullptr, nullptr, nullptr, 0, nullptr),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    const uint32_t indices[] = {0, 1, 2, 3};
    EXPECT_EQ(renderInterface->drawDebugPrimitives(5, quad, quad, indices, 4, nullptr), PE_RESULT_NO_ERROR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::vector<std::string>& markers()
{
    static std::vector<std::string> sent;
    return sent;
}

void recordMarker(int32_t, const void* text)
{
    markers().emplace_back(static_cast<const char*>(text));
}

TEST_F(PCoreGLDrawingTest, MarkersNeedTheirEntryPoint)
{
    PCoreGLExtensions& gl = PCoreGLExtensions::get();
    gl.glStringMarkerGREMEDY = nullptr;
    EXPECT_EQ(renderInterface->setDebugMarker("frame"), PE_RESULT_UNSUPPORTED);
    EXPECT_EQ(renderInterface->beginDebugMarker("frame"), PE_RESULT_UNSUPPORTED);
    EXPECT_EQ(renderInterface->endDebugMarker(), PE_RESULT_UNSUPPORTED);
    gl.glStringMarkerGREMEDY = &recordMarker;
    markers().clear();
    EXPECT_EQ(renderInterface->setDebugMarker(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(renderInterface->setDebugMarker("frame"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->beginDebugMarker(""), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->beginDebugMarker("pass"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->endDebugMarker(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(markers(), (std::vector<std::string>{"frame", "_Start", "pass_Start", "End"}));
}

TEST_F(PCoreGLDrawingTest, DepthBoundsAreRecordedEvenWithoutTheEntryPoint)
{
    PCoreGLExtensions::get().glDepthBoundsEXT = nullptr;
    EXPECT_EQ(renderInterface->setDepthBounds(1, 0.25f, 0.75f), PE_RESULT_UNSUPPORTED);
    EXPECT_TRUE(getDefaultPassState().depthBoundsEnable);
    EXPECT_EQ(getDefaultPassState().depthBoundsMaximum, 0.75f);
}

} // namespace
