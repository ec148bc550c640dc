#include "GLTestSupport.h"

#include "core/PDataType.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLRenderInterface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

class PCoreGLDrawElementsTest : public GLTest::GLFixture
{
protected:
    // The window's pixel at (x, y) as red, green, blue, alpha bytes.
    std::array<uint8_t, 4> pixel(int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Tests before this one share the window's context: the fixed-function state they may leave
    // behind is reset, the view set to 64 by 48 with identity matrices, and the vertex array set to
    // `corners` (three floats a vertex), drawn white.
    void drawWhiteFrom(const float* corners)
    {
        const PCoreGLExtensions& gl = PCoreGLExtensions::get();
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (GLenum capability : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_LIGHTING, GL_BLEND,
                                  GL_CULL_FACE, GL_ALPHA_TEST, GL_STENCIL_TEST}) {
            glDisable(capability);
        }
        renderInterface->setViewport(0, 0, 64, 48);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, corners);
    }
};

// A quad over the whole view drawn from client indices of each index type: the type is given as a
// data-type kind, and anything but 32-bit and 8-bit is read as 16-bit.
TEST_F(PCoreGLDrawElementsTest, ElementDrawsReadTheIndexTypeTheyAreGiven)
{
    const float corners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint8_t bytes[] = {0, 1, 2, 0, 2, 3};
    const uint16_t shorts[] = {0, 1, 2, 0, 2, 3};
    const uint32_t words[] = {0, 1, 2, 0, 2, 3};
    struct Case
    {
        const char* what;
        uint32_t indexType;
        const void* indices;
        bool range;
    };
    const Case cases[] = {
        {"8-bit", kDataTypeUchar, bytes, false},
        {"16-bit", kDataTypeUshort, shorts, false},
        {"32-bit", kDataTypeUint, words, false},
        {"another kind as 16-bit", kDataTypeFloat, shorts, false},
        {"8-bit range", kDataTypeUchar, bytes, true},
        {"32-bit range", kDataTypeUint, words, true},
    };
    drawWhiteFrom(corners);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(renderInterface->clear(PRenderInterface::kClearColour));
        const bool drawn =
            c.range ? renderInterface->drawRangeElements(kPrimitiveTriangles, 0, 3, 6, c.indexType, c.indices)
                    : renderInterface->drawElements(kPrimitiveTriangles, 6, c.indexType, c.indices);
        EXPECT_TRUE(drawn);
        for (auto [x, y] : {std::pair{2, 2}, std::pair{61, 45}, std::pair{32, 24}, std::pair{2, 45}}) {
            EXPECT_EQ(pixel(x, y), (std::array<uint8_t, 4>{255, 255, 255, 255})) << x << "," << y;
        }
    }
    EXPECT_FALSE(renderInterface->drawElements(kPrimitiveNone, 6, kDataTypeUshort, shorts));
    EXPECT_FALSE(renderInterface->drawRangeElements(kPrimitiveNone, 0, 3, 6, kDataTypeUshort, shorts));
    EXPECT_FALSE(renderInterface->drawArrays(kPrimitiveNone, 0, 3));
    // Instancing repeats the plain draw; no instances draw nothing and succeed.
    EXPECT_TRUE(renderInterface->drawArraysInstanced(kPrimitiveTriangles, 0, 3, 0));
    EXPECT_TRUE(renderInterface->drawArraysInstanced(kPrimitiveTriangles, 0, 3, 3));
    EXPECT_FALSE(renderInterface->drawArraysInstanced(kPrimitiveNone, 0, 3, 2));
    EXPECT_TRUE(renderInterface->drawIndexSourceInstanced(nullptr, 0));
    EXPECT_FALSE(renderInterface->drawIndexSourceInstanced(nullptr, 1));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// An error flag that an unrelated call left standing is not the draw's: each draw reports its own
// outcome, and an index source drawn from its buffer object stays drawn from it (no second draw
// from memory, the buffer still bound).
TEST_F(PCoreGLDrawElementsTest, DrawsAfterAnUnrelatedErrorReportTheirOwnOutcome)
{
    const float corners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t shorts[] = {0, 1, 2, 0, 2, 3};
    drawWhiteFrom(corners);
    auto* source = make<PRenderIndexSource>("quad");
    ASSERT_EQ(source->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles),
              PE_RESULT_NO_ERROR);
    std::memcpy(source->getIndices(), shorts, sizeof shorts);
    ASSERT_EQ(source->computeIndexRange(), PE_RESULT_NO_ERROR);
    auto* binding = static_cast<PCoreGLRenderInterface::PCoreGLBufferBinding*>(source->bind(*renderInterface));
    ASSERT_NE(binding, nullptr);
    struct Case
    {
        const char* what;
        bool staleError;
        int draw;
    };
    const Case cases[] = {
        {"index source", false, 0},          {"index source after an error", true, 0},
        {"arrays after an error", true, 1},  {"elements after an error", true, 2},
        {"range after an error", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(renderInterface->clear(PRenderInterface::kClearColour));
        if (c.staleError) {
            glEnable(0xFFFF);
        }
        bool drawn = false;
        switch (c.draw) {
        case 0:
            drawn = renderInterface->drawIndexSource(source);
            EXPECT_EQ(renderInterface->getCurrentElementBuffer(), binding->bufferName);
            break;
        case 1:
            drawn = renderInterface->drawArrays(kPrimitiveQuads, 0, 4);
            break;
        case 2:
            drawn = renderInterface->drawElements(kPrimitiveTriangles, 6, kDataTypeUshort, shorts);
            break;
        default:
            drawn = renderInterface->drawRangeElements(kPrimitiveTriangles, 0, 3, 6, kDataTypeUshort, shorts);
            break;
        }
        EXPECT_TRUE(drawn);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(pixel(32, 24), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

// A draw that fails from a buffer is tried once more from the indices in memory only for a source
// drawn from its own buffer object: indices in a dynamic index buffer lie in that buffer's former
// mapping, so a failed draw from it is not repeated from their address (the dynamic buffer stays
// bound). An inverted index range is the failure: GL refuses it.
TEST_F(PCoreGLDrawElementsTest, OnlyADrawFromTheSourcesOwnBufferIsRetriedFromMemory)
{
    const float corners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t shorts[] = {0, 1, 2, 0, 2, 3};
    drawWhiteFrom(corners);
    ASSERT_EQ(renderInterface->createDynamicBuffers(4096, 64, 0), PE_RESULT_NO_ERROR);
    void* vertices = nullptr;
    uint16_t* indices16 = nullptr;
    uint32_t* indices32 = nullptr;
    renderInterface->mapDynamicBuffers(0, &vertices, &indices16, &indices32);
    ASSERT_NE(indices16, nullptr);
    std::memcpy(indices16, shorts, sizeof shorts);
    ASSERT_EQ(renderInterface->unmapDynamicBuffers(0), PE_RESULT_NO_ERROR);
    const void* mapped = indices16;
    uint32_t dynamicBuffer = 0;
    ASSERT_TRUE(renderInterface->findDynamicIndexBuffer(mapped, dynamicBuffer));
    ASSERT_NE(dynamicBuffer, 0u);

    auto* dynamic = make<PDynamicIndexSource>("dynamic quad");
    ASSERT_EQ(dynamic->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles), PE_RESULT_NO_ERROR);
    ASSERT_EQ(dynamic->setExternalIndices(6, getRenderDataType(kDataTypeUshort), indices16), PE_RESULT_NO_ERROR);
    dynamic->setPrimitive(kPrimitiveTriangles);
    auto* owned = make<PRenderIndexSource>("owned quad");
    ASSERT_EQ(owned->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles), PE_RESULT_NO_ERROR);
    std::memcpy(owned->getIndices(), shorts, sizeof shorts);
    auto* binding = static_cast<PCoreGLRenderInterface::PCoreGLBufferBinding*>(owned->bind(*renderInterface));
    ASSERT_NE(binding, nullptr);

    struct Case
    {
        const char* what;
        PRenderIndexSource* source;
        bool inverted;
        uint32_t boundAfter;
    };
    const Case cases[] = {
        {"dynamic buffer", dynamic, false, dynamicBuffer},
        {"dynamic buffer, failing", dynamic, true, dynamicBuffer},
        {"own buffer", owned, false, binding->bufferName},
        {"own buffer, failing and retried from memory", owned, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.source->setIndexRange(c.inverted ? 3 : 0, c.inverted ? 0 : 3), PE_RESULT_NO_ERROR);
        renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(renderInterface->clear(PRenderInterface::kClearColour));
        EXPECT_EQ(renderInterface->drawIndexSource(c.source), !c.inverted);
        EXPECT_EQ(renderInterface->getCurrentElementBuffer(), c.boundAfter);
        EXPECT_EQ(pixel(32, 24), c.inverted ? (std::array<uint8_t, 4>{0, 0, 0, 255})
                                            : (std::array<uint8_t, 4>{255, 255, 255, 255}));
    }
    // The tests after this one share the context: no buffer stays bound, in GL or in the interface.
    renderInterface->bindElementBuffer(0);
    renderInterface->bindArrayBuffer(0);
    PCoreGLExtensions::get().glBindBuffer(GL_ARRAY_BUFFER, 0);
    PCoreGLExtensions::get().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(PCoreGLDrawElementsTest, RenderInstancesGetNoDataAndShaderContextsComeAndGo)
{
    auto* instance = make<PRenderStreamInstance>("instance");
    EXPECT_EQ(instance->bind(*renderInterface), nullptr);
    EXPECT_EQ(instance->bind(*renderInterface), nullptr);
    EXPECT_EQ(instance->findBinding(renderInterface->getId()), nullptr);
    PShaderContext* context = renderInterface->createShaderContext(nullptr, 3);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getRenderInterface(), renderInterface);
    EXPECT_EQ(context->getPassMask(), 3u);
    EXPECT_TRUE(renderInterface->destroyShaderContext(context));
}

TEST_F(PCoreGLDrawElementsTest, TextureMatrixIsLoadedWithTheTextureMode)
{
    const float matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    renderInterface->setTextureMatrix(matrix);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    float loaded[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, loaded);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(loaded[i], matrix[i]) << i;
    }
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace
