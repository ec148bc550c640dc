/*
 * Draws several copies of one triangle through the render interface and checks how a colour stream
 * is fed to them. If the stream's type steps once per copy, each copy gets one element as the
 * current GL colour and the colour array is off; an ordinary stream stays an array read per
 * vertex. The fixture prepares plain GL state and builds streams from float lists. Results are
 * read back from GL's current colour and from the pixel at the centre of the view.
 */
#include "GLTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

// A stream meaning that steps once per drawn copy.
PRenderType instanceColour("TestInstanceColour", false, true);

// Switches off whatever could alter a fragment's colour or discard it, so the centre pixel shows
// exactly the colour the draw supplied.
class PCoreGLInstanceStreamsTest : public GLTest::GLFixture
{
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        // With both matrices at identity, vertex positions are already clip coordinates; the
        // triangle (-1,-1), (3,-1), (-1,3) then covers the whole view.
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        renderInterface->setViewport(0, 0, 64, 48);
    }

    PRenderStream* stream(const char* name, uint32_t dataTypeId, const PRenderType* type,
                          const std::vector<float>& values)
    {
        auto* block = make<PDataBlock>((std::string(name) + "Block").c_str());
        const PDataType* dataType = getRenderDataType(dataTypeId);
        // The element count follows from the byte size: 9 floats are 36 bytes, which at 12 bytes
        // per three-float element makes 3 elements.
        const uint32_t count = static_cast<uint32_t>(values.size() * sizeof(float) / dataType->getSize());
        // The block has to be initialised with its count and type before its data pointer can be
        // filled.
        EXPECT_EQ(block->initSingleStream(count, dataType, type), PE_RESULT_NO_ERROR);
        std::memcpy(block->getData(), values.data(), values.size() * sizeof(float));
        auto* result = make<PRenderStream>(name);
        EXPECT_EQ(result->setDataBlock(block, 0, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        return result;
    }

    std::vector<float> currentColour()
    {
        std::vector<float> colour(4);
        glGetFloatv(GL_CURRENT_COLOR, colour.data());
        return colour;
    }

    // Returns red, green and blue only; (32, 24) is the middle of the 64 by 48 viewport. Alpha is
    // read but dropped, so the framebuffer's alpha has no say in the comparison.
    std::vector<uint8_t> centrePixel()
    {
        std::vector<uint8_t> pixel(4);
        glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return {pixel[0], pixel[1], pixel[2]};
    }
};

TEST_F(PCoreGLInstanceStreamsTest, EachCopyTakesTheNextElementAsAConstantColour)
{
    // A triangle over the whole view and one colour per copy.
    PRenderStream* positions =
        stream("positions", kDataTypeFloat3, &PRenderType::vertex, {-1, -1, 0, 3, -1, 0, -1, 3, 0});
    // Twelve floats at four per element give three colours: red, green, blue.
    PRenderStream* colours = stream("colours", kDataTypeFloat4, &instanceColour,
                                    {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    PRenderStream* threeComponents = stream("rgb", kDataTypeFloat3, &instanceColour, {1, 1, 0, 0, 1, 1});
    struct Case
    {
        const char* name;
        PRenderStream* colours;
        uint32_t copies;
        std::vector<float> lastColour;
    };
    // Copy n takes element n, held at the last one: with 2 copies the last colour is element 1,
    // green; with 5 copies over 3 colours it is element 2, blue.
    const Case cases[] = {
        {"two of three colours", colours, 2, {0, 1, 0, 1}},
        {"every colour", colours, 3, {0, 0, 1, 1}},
        {"more copies than colours stay on the last", colours, 5, {0, 0, 1, 1}},
        {"three components get an opaque alpha", threeComponents, 2, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Clearing comes before the arrays are set, so that each case starts without instance
        // streams from the one before.
        renderInterface->clearInstanceStreams();
        renderInterface->setVertexArray(positions);
        renderInterface->setColourArray(c.colours);
        EXPECT_TRUE(renderInterface->drawArraysInstanced(kPrimitiveTriangles, 0, 3, c.copies));
        // The current colour outlives the draw, so it still holds what the last copy was given.
        EXPECT_EQ(currentColour(), c.lastColour);
        // The colour array was turned off, so the copies drew in their constant colour.
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        // Every channel in the table is 0 or 1, so scaling gives exactly 0 or 255 and rounding
        // cannot matter.
        const std::vector<uint8_t> expected = {static_cast<uint8_t>(c.lastColour[0] * 255),
                                               static_cast<uint8_t>(c.lastColour[1] * 255),
                                               static_cast<uint8_t>(c.lastColour[2] * 255)};
        EXPECT_EQ(centrePixel(), expected);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

TEST_F(PCoreGLInstanceStreamsTest, OrdinaryStreamsStayArrays)
{
    PRenderStream* positions =
        stream("positions", kDataTypeFloat3, &PRenderType::vertex, {-1, -1, 0, 3, -1, 0, -1, 3, 0});
    PRenderStream* colours =
        stream("colours", kDataTypeFloat4, &PRenderType::color, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1});
    // Black is set as the current colour so that a red pixel can only have come from the colour
    // array.
    glColor4f(0, 0, 0, 1);
    renderInterface->clearInstanceStreams();
    renderInterface->setVertexArray(positions);
    renderInterface->setColourArray(colours);
    EXPECT_TRUE(renderInterface->drawArraysInstanced(kPrimitiveTriangles, 0, 3, 2));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(centrePixel(), (std::vector<uint8_t>{255, 0, 0}));
    // Client array state belongs to the context, so both arrays are turned off again after the
    // checks.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace
