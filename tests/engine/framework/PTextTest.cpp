/*
 * Tests a text instance from creation through rendering, placement, cloning, saving and loading.
 * The fixture builds a database with a font, a camera and an anchor node. The tests hang texts
 * under that node, change them through setters and read back texels, texture coordinates, colours
 * and corner positions. Data takes two steps: setText renders the string through the font into the
 * texture and fixes the aspect, then preRender turns aspect, node and camera into the four
 * corners. Texture and aspect are therefore read after setText and positions after preRender. The
 * file tests at the end save the whole database and load the bytes back as a second one.
 */
#include "framework/PText.h"

#include "FrameworkTestSupport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkResolver.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PFont.h"
#include "framework/PFontRasteriser.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PTexture.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PCameraNode.h"
#include "support/MakeObject.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr const char* kFontFace = "LiberationSans-Regular.ttf";

// Holds the scene the tests share. The raw pointers refer to objects made in `database`, and the
// fixture does not delete them itself.
class PTextTest : public FrameworkTest::FrameworkFixture
{
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        uint32_t id = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use database and
        // font without checking them again.
        ASSERT_EQ(PDatabase::createDatabase("texts", nullptr, id), PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
        font = make<PFont>("font");
        // Named by its file, so that a loaded copy finds it on the search paths.
        ASSERT_EQ(font->setTypeFace(kFontFace, 16), PE_RESULT_NO_ERROR);
        camera = make<PCameraNode>("camera");
        // With an aspect of 1 the projection scales x and y alike, so a quad's width is its height
        // times the text's aspect. The test that sets the aspect to 2 has to divide by it.
        camera->setAspect(1.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(100.0f);
        // The global matrix comes first because the view is the inverse of the camera's place in
        // the world.
        camera->updateGlobalMatrix();
        camera->updateViewMatrices();
        anchor = make<PVisibleRenderNode>("anchor");
        // Five units down −z lies on the view axis and between the planes at 0.5 and 100, so the
        // node projects to the middle of the screen. A test that moves the anchor must call
        // updateGlobalMatrix again before preRender.
        anchor->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -5.0f)));
        anchor->updateGlobalMatrix();
    }

    template <typename T> T* make(const std::string& name)
    {
        return TestSupport::makeObject<T>(database, name);
    }

    // A text under the anchor node showing `shown` in the fixture's font.
    PText* makeText(const char* shown = "Hello")
    {
        // The counter gives texts different names (text1, text2), so that findObject can tell them
        // apart by name.
        auto* text = make<PText>("text" + std::to_string(++count));
        EXPECT_EQ(anchor->addRenderInstance(text), PE_RESULT_NO_ERROR);
        // The font goes in before the string, since setText returns PE_RESULT_NOT_INITIALIZED
        // while no ready font is set. The checks here are EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        EXPECT_EQ(text->setFont(font), PE_RESULT_NO_ERROR);
        EXPECT_EQ(text->setText(shown), PE_RESULT_NO_ERROR);
        return text;
    }

    // The rendered width / height of a string in pixels, straight from the font.
    float fontAspect(const char* shown)
    {
        // This replaces whatever the shared font rendered last. Afterwards the font's bitmap and
        // sizes belong to `shown`, which some tests rely on when they read font->width() next.
        EXPECT_EQ(font->render(shown), PE_RESULT_NO_ERROR);
        const PFontRasteriser& r = *font->getRasteriser();
        return static_cast<float>(r.textWidth) / static_cast<float>(r.textHeight);
    }

    // Corners run bottom-left, bottom-right, top-left, top-right, so 1 minus 0 is the width and 2
    // minus 0 the height. There is no division by w, so the results are screen sizes just for
    // quads whose w is 1, not for 3D cards.
    static float quadWidth(const PText& text) { return text.getPosition(1)[0] - text.getPosition(0)[0]; }
    static float quadHeight(const PText& text) { return text.getPosition(2)[1] - text.getPosition(0)[1]; }

    PDatabase* database = nullptr;
    PFont* font = nullptr;
    PCameraNode* camera = nullptr;
    PVisibleRenderNode* anchor = nullptr;
    int count = 0;
};

// Looks at a text before it is given a font, a node or a string. Its shader instance, texture and
// three streams must exist already, with one stream element for each corner. The instance and
// streams are kept out of saved files, so loading has to build them anew; the round trip test
// checks the instance after a load.
TEST_F(PTextTest, ANewTextOwnsItsPartsAndDrawsThroughGroupFive)
{
    auto* text = make<PText>("fresh");
    EXPECT_STREQ(text->getText(), " ");
    ASSERT_NE(text->getOwnShaderInstance(), nullptr);
    EXPECT_EQ(text->getShaderInstance(), text->getOwnShaderInstance());
    EXPECT_EQ(text->getShaderGroup(), getBuiltInShaderGroup(5));
    EXPECT_TRUE(text->getOwnShaderInstance()->isSaveDisabled());
    ASSERT_NE(text->getTexture(), nullptr);
    EXPECT_TRUE(text->getTexture()->isTransient());
    ASSERT_NE(text->getOwnShaderInstance()->getValue(0), nullptr);
    // Parameter 0 of the text's own instance must point at the text's own texture, or it would
    // draw another image.
    EXPECT_EQ(text->getOwnShaderInstance()->getValue(0)->texture, text->getTexture());
    ASSERT_EQ(text->getStreamCount(), 3u);
    const char* const kTypes[] = {"ScreenVertex", "ST", "Color"};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(text->getArrayEntry(i), nullptr);
        EXPECT_STREQ(text->getArrayEntry(i)->getRenderType()->getName(), kTypes[i]);
        EXPECT_EQ(text->getArrayEntry(i)->getElementCount(), 4u);
        EXPECT_TRUE(text->getArrayEntry(i)->isSaveDisabled());
    }
    for (uint32_t i = 0; i < 4; ++i) {
        // Copying the four floats into vectors compares the values rather than the pointers, and a
        // failure prints the whole colour.
        EXPECT_EQ(std::vector<float>(text->getColour(i), text->getColour(i) + 4),
                  (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    }
    // 127 is the seven lowest bits set (1 + 2 + 4 + ... + 64), so a new text counts as fully
    // changed. The first preRender brings the mask down to 0.
    EXPECT_EQ(text->getChanges(), 127);
}

// "" shows a space; a text of no width gets one clear texel and an aspect of 0.
TEST_F(PTextTest, EmptyAndZeroWidthTexts)
{
    PText* text = makeText("");
    EXPECT_STREQ(text->getText(), " ");
    EXPECT_FLOAT_EQ(text->getAspect(), fontAspect(" "));
    // fontAspect(" ") has just rendered the same string, so font->width() is the width of the
    // bitmap this texture was made from.
    EXPECT_EQ(text->getTexture()->getWidth(), font->width());
    EXPECT_GT(text->getAspect(), 0.0f);

    // A lone newline has height but no width, which makes the aspect 0.
    ASSERT_EQ(text->setText("\n"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(text->getAspect(), 0.0f);
    EXPECT_EQ(text->getTexture()->getWidth(), 1u);
    EXPECT_EQ(text->getTexture()->getHeight(), 1u);
    // Byte 3 of the texel is its alpha; 0 makes it fully transparent.
    EXPECT_EQ(text->getTexture()->getImageData(0)[3], 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(text->getTexCoord(i)[0], 0.0f);
        // The value of v is left open here, but it must be a number: dividing zero by zero on an
        // empty bitmap would give NaN.
        EXPECT_FALSE(std::isnan(text->getTexCoord(i)[1]));
    }
    ASSERT_TRUE(text->preRender(1, camera));
    // The width is line height times aspect, so it comes to exactly 0, and preRender still reports
    // true.
    EXPECT_EQ(quadWidth(*text), 0.0f);
}

// Texels are white with the font's coverage as alpha, rows in bitmap order; the texture
// coordinates cover the used part of the bitmap, v = 0 at the top.
TEST_F(PTextTest, TheTextureHoldsTheCoverage)
{
    PText* text = makeText("Ag");
    // The font is shared, so the string is rendered again to be sure that the bitmap compared
    // below is that of "Ag".
    ASSERT_EQ(font->render("Ag"), PE_RESULT_NO_ERROR);
    PTexture* texture = text->getTexture();
    ASSERT_EQ(texture->getWidth(), font->width());
    ASSERT_EQ(texture->getHeight(), font->height());
    const uint8_t* texels = texture->getImageData(0);
    // Mismatches are counted and checked once, so a wrong texture gives one failure instead of one
    // for each texel.
    int mismatches = 0;
    for (uint32_t i = 0; i < font->width() * font->height(); ++i) {
        // Texel i takes four bytes from i * 4, while the font's bitmap has one coverage byte at i.
        // The condition is a bool, so a texel adds at most 1 however many of its channels differ.
        mismatches += texels[i * 4] != 255 || texels[i * 4 + 1] != 255 || texels[i * 4 + 2] != 255 ||
                      texels[i * 4 + 3] != font->bitmap()[i];
    }
    EXPECT_EQ(mismatches, 0);
    const float s = font->usedWidth();
    const float t = font->usedHeight();
    // The corners are in the order bottom-left, bottom-right, top-left, top-right. The bitmap's
    // first row is the top one, so the bottom corners take t and the top corners 0.
    const float expected[4][2] = {{0.0f, t}, {s, t}, {0.0f, 0.0f}, {s, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(text->getTexCoord(i)[0], expected[i][0]);
        EXPECT_FLOAT_EQ(text->getTexCoord(i)[1], expected[i][1]);
    }
    EXPECT_FLOAT_EQ(text->getAspect(), fontAspect("Ag"));
}

// One mask and the corners it must colour. Corner i answers to bit 1 << i: 1 is bottom-left, 2
// bottom-right, 4 top-left and 8 top-right. Thus 8 | 2 colours the right-hand side, 16 colours
// nothing, and 0x20 | 2 acts like 2 because the higher bit is ignored.
struct ColourCase
{
    uint32_t mask;
    // Which corners (bottom-left, bottom-right, top-left, top-right) turn red.
    bool red[4];
};

TEST_F(PTextTest, ColoursGoToTheCornersTheMaskSelects)
{
    const ColourCase kCases[] = {
        {4, {false, false, true, false}},        {1, {true, false, false, false}},
        {8 | 2, {false, true, false, true}},     {15, {true, true, true, true}},
        {16, {false, false, false, false}},      {0, {false, false, false, false}},
        {0x20 | 2, {false, true, false, false}},
    };
    for (const ColourCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        // Each case gets a fresh, white text, because corners the mask leaves out keep their
        // colour and would still show the red of an earlier case.
        auto* text = make<PText>("coloured" + std::to_string(c.mask));
        text->setColours(c.mask, 255, 0, 0, 128);
        for (uint32_t i = 0; i < 4; ++i) {
            // Bytes become floats by dividing by 255, so 255 gives 1.0 and 128 about 0.502. The
            // comparison is exact, and an alpha computed with another rounding would fail.
            const std::vector<float> expected = c.red[i] ? std::vector<float>{1.0f, 0.0f, 0.0f, 128 / 255.0f}
                                                         : std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f};
            EXPECT_EQ(std::vector<float>(text->getColour(i), text->getColour(i) + 4), expected)
                << "corner " << i;
        }
    }
}

TEST_F(PTextTest, WithoutAReadyFontTheTextWaitsAndALaterFontShowsIt)
{
    auto* text = make<PText>("waiting");
    // The call reports the missing font but still stores the string, which is what lets a later
    // font show it. The texture stays at its single texel.
    EXPECT_EQ(text->setText("Later"), PE_RESULT_NOT_INITIALIZED);
    EXPECT_STREQ(text->getText(), "Later");
    EXPECT_EQ(text->getTexture()->getWidth(), 1u);

    auto* unready = make<PFont>("unready");
    // A font that is not ready is refused with the same code and yet kept, so the text needs no
    // second setFont once the font works.
    EXPECT_EQ(text->setFont(unready), PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(text->getFont(), unready);
    EXPECT_EQ(text->getTexture()->getWidth(), 1u);
    // The font comes good: the text's fix-up renders it.
    ASSERT_EQ(unready->setTypeFace(kFontFace, 16), PE_RESULT_NO_ERROR);
    EXPECT_EQ(text->onCloneComplete(), PE_RESULT_NO_ERROR);
    // fontAspect uses the fixture's own font; the aspects can be compared because both fonts have
    // the same face and size.
    EXPECT_FLOAT_EQ(text->getAspect(), fontAspect("Later"));
    EXPECT_GT(text->getTexture()->getWidth(), 1u);

    // A failure later keeps the texture of the last good text.
    const uint32_t width = text->getTexture()->getWidth();
    // Without its rasteriser the font is no longer ready, so the next setText fails as it did at
    // the start.
    unready->destroyRasteriser();
    // The new string is much longer, so a texture rendered from it would differ in width and be
    // noticed below.
    EXPECT_EQ(text->setText("A much longer text than before"), PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(text->getTexture()->getWidth(), width);
}

// A string made of `unit` repeated `repeat` times, and the number of bytes that must survive. At
// most 255 bytes are kept, rounded down to whole code points. 150 two-byte letters are 300 bytes,
// of which 127 letters or 254 bytes fit; 75 four-byte emoji are also 300 bytes, of which 63 emoji
// or 252 bytes fit. 85 three-byte signs are exactly 255 bytes and stay whole.
struct CutCase
{
    const char* name;
    std::string unit;
    int repeat;
    size_t kept;
};

TEST_F(PTextTest, LongTextIsCutAtACodePointBoundary)
{
    const CutCase kCases[] = {
        {"ascii", "a", 300, 255},
        {"two-byte letters", "\xC3\xA9", 150, 254},
        {"three-byte signs", "\xE2\x82\xAC", 100, 255},
        {"four-byte emoji", "\xF0\x9F\x98\x80", 75, 252},
        {"one byte then four-byte emoji", "b\xF0\x9F\x98\x80", 60, 255},
        {"exactly 255 bytes", "\xE2\x82\xAC", 85, 255},
    };
    for (const CutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string long_text;
        for (int i = 0; i < c.repeat; ++i) {
            long_text += c.unit;
        }
        PText* text = makeText("x");
        // Cutting is not an error: setText returns PE_RESULT_NO_ERROR for a string that is too
        // long.
        ASSERT_EQ(text->setText(long_text.c_str()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(std::strlen(text->getText()), c.kept);
        EXPECT_EQ(long_text.compare(0, c.kept, text->getText()), 0);
        const char* cursor = text->getText();
        // decodeUtf8 moves the cursor on and gives 0 at the terminator, which ends the loop.
        // U+FFFD is Unicode's replacement character, the sign of a sequence that was cut in the
        // middle.
        for (uint32_t point = decodeUtf8(cursor); point != 0; point = decodeUtf8(cursor)) {
            EXPECT_NE(point, 0xFFFDu);
        }
    }
}

TEST_F(PTextTest, TrackingTakesEffectAtTheNextSetText)
{
    PText* text = makeText("Wide");
    const float plain = text->getAspect();
    text->setTracking(5 * 64);
    // The setter alone changes neither aspect nor texture.
    EXPECT_EQ(text->getAspect(), plain);
    // The string is the same as before, so setText must render again even for equal text, or the
    // new tracking would never show.
    ASSERT_EQ(text->setText("Wide"), PE_RESULT_NO_ERROR);
    EXPECT_GT(text->getAspect(), plain);
}

// A new text under a node at the view centre, seen by a perspective camera: a quad centred on the
// node's screen position, 0.1 clip units high, as wide as the text's aspect makes it.
TEST_F(PTextTest, TheDefaultQuadIsCentredOnTheNode)
{
    PText* text = makeText("Centre");
    ASSERT_TRUE(text->preRender(1, camera));
    EXPECT_NEAR(quadHeight(*text), 0.1f, 1e-6f);
    EXPECT_NEAR(quadWidth(*text), 0.1f * text->getAspect(), 1e-5f);
    // Corners 0 and 3 lie on a diagonal, so their sum is twice the centre, which is 0 for a node
    // in the middle of the view.
    EXPECT_NEAR(text->getPosition(0)[0] + text->getPosition(3)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(text->getPosition(0)[1] + text->getPosition(3)[1], 0.0f, 1e-6f);
    // The depth is the node's, as the camera sees it.
    const float depth = camera->getDepth(Point3(0.0f, 0.0f, -5.0f));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(text->getPosition(i)[2], depth, 1e-5f);
        EXPECT_EQ(text->getPosition(i)[3], 1.0f);
    }
    EXPECT_NEAR(text->getSortDepth(*camera), depth, 1e-5f);
    // Placing the quad clears the change mask, which started at 127.
    EXPECT_EQ(text->getChanges(), 0);

    // Off centre, the quad follows the node across the screen.
    anchor->setLocalMatrix(Matrix4::translation(Vector3(1.0f, -0.5f, -5.0f)));
    anchor->updateGlobalMatrix();
    ASSERT_TRUE(text->preRender(2, camera));
    // Dividing the node's clip position by w gives its place on the screen. The quad's corners
    // have w = 1 and are already in that space, so half the diagonal sum can be compared directly.
    const Vector4 clip = camera->getViewProjection() * Vector4(Point3(1.0f, -0.5f, -5.0f));
    EXPECT_NEAR((text->getPosition(0)[0] + text->getPosition(3)[0]) * 0.5f, clip.getX() / clip.getW(), 1e-5f);
    EXPECT_NEAR((text->getPosition(0)[1] + text->getPosition(3)[1]) * 0.5f, clip.getY() / clip.getW(), 1e-5f);
}

// One frame of a sequence played on a single text and camera. The effect of an action stays in
// force: the camera's aspect remains 2 from the third step on, so the steps cannot be reordered
// freely.
struct PlacementStep
{
    const char* name;
    // 0 nothing, 1 camera aspect 2, 2 orthographic camera, 3 perspective camera, 4 setCenter, 5 into
    // 3D mode, 6 out of it.
    int action;
    // Whether preRender must write new corner positions in this frame.
    bool recomputed;
};

// With both relative flags off the quad is placed again only after a change or a switch between a
// perspective and another camera; a change of the camera's aspect alone does not move it.
TEST_F(PTextTest, AFixedQuadIsPlacedAgainOnlyOnChangeOrCameraSwitch)
{
    const PlacementStep kSteps[] = {
        {"first frame", 0, true},
        {"next frame", 0, false},
        {"camera aspect changes", 1, false},
        {"centre changes", 4, true},
        {"quiet frame", 0, false},
        {"orthographic camera", 2, true},
        {"still orthographic", 0, false},
        {"perspective again", 3, true},
        {"quiet frame after the switch", 0, false},
        {"a card for a frame", 5, true},
        // The quad the card left behind is replaced at once.
        {"back on the screen", 6, true},
        {"quiet on the screen", 0, false},
    };
    PText* text = makeText("Fixed");
    // These two calls pin the quad to the screen point (0.2, 0.3) at depth 0.5, so the node and
    // the camera's distance no longer matter.
    text->setRelativeXY(false, 0.2f, 0.3f);
    text->setRelativeZ(false, 0.5f);
    // Follows the text's centre for the expected values below; a new text starts at 0.5.
    float centre = 0.5f;
    uint32_t stamp = 0;
    for (const PlacementStep& step : kSteps) {
        SCOPED_TRACE(step.name);
        if (step.action == 1) {
            camera->setAspect(2.0f);
        } else if (step.action == 2) {
            camera->setIsPerspective(false);
        } else if (step.action == 3) {
            camera->setIsPerspective(true);
        } else if (step.action == 4) {
            centre = 0.25f;
            text->setCenter(centre, centre);
        } else if (step.action >= 5) {
            // Action 5 switches the card on and 6 switches it off, with the same axes both times.
            text->set3d(step.action == 5, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        }
        // A marker the placement overwrites when it runs.
        const_cast<float*>(text->getPosition(0))[3] = -7.0f;
        ASSERT_TRUE(text->preRender(++stamp, camera));
        EXPECT_EQ(text->getPosition(0)[3] != -7.0f, step.recomputed);
        // A card's corners follow another formula, so the sizes below hold for the screen quad
        // alone.
        if (step.recomputed && step.action != 5) {
            // A perspective camera's aspect narrows the quad and an orthographic camera's does
            // not. For a text aspect of 3 and a camera aspect of 2, the width is 0.1 * 3 / 2 =
            // 0.15 in perspective and 0.3 in orthographic view. With a centre of 0.25 the left
            // edge is then 0.2 − 0.15 * 0.25 = 0.1625.
            const float expectedWidth = camera->isPerspective()
                                            ? 0.1f * text->getAspect() / camera->getAspect()
                                            : 0.1f * text->getAspect();
            EXPECT_NEAR(quadWidth(*text), expectedWidth, 1e-5f);
            EXPECT_NEAR(text->getPosition(0)[0], 0.2f - expectedWidth * centre, 1e-5f);
            EXPECT_NEAR(text->getPosition(0)[1], 0.3f - 0.1f * centre, 1e-5f);
            EXPECT_EQ(text->getPosition(0)[2], 0.5f);
        }
    }
    EXPECT_EQ(text->getSortDepth(*camera), 0.5f);
}

// A scaled quad keeps its size in the scene: its clip height shrinks with the distance.
TEST_F(PTextTest, AScaledQuadShrinksWithDistance)
{
    PText* text = makeText("Far");
    text->setScale(true);
    // One scene unit high, so that the clip height can be checked against the projection alone.
    text->setLineHeight(1.0f);
    ASSERT_TRUE(text->preRender(1, camera));
    const float near = quadHeight(*text);
    // The distance goes from 5 to 10, so the height must halve.
    anchor->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -10.0f)));
    anchor->updateGlobalMatrix();
    ASSERT_TRUE(text->preRender(2, camera));
    EXPECT_NEAR(quadHeight(*text), near * 0.5f, 1e-5f);
    // One scene unit at distance d spans P11 / d of clip space.
    EXPECT_NEAR(quadHeight(*text), camera->getProjection().getCol1().getY() / 10.0f, 1e-5f);
}

// A 3D card: its corners are the node's points spanned by the axes, lineHeight high and aspect x
// lineHeight wide, as the camera projects them.
TEST_F(PTextTest, ACardStandsInTheSceneAlongItsAxes)
{
    PText* text = makeText("Card");
    // The text runs along the node's −z axis and stands up along +y, so it is not simply parallel
    // to the screen.
    text->set3d(true, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    text->setLineHeight(2.0f);
    // Fixes the depth at exactly 0, which is why z is compared with 0 below and not with the
    // projected depth.
    text->setRelativeZ(false, 0.0f);
    // The anchor is both shifted and turned, so a card that missed either part of the node's
    // matrix would fail.
    anchor->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, -6.0f)) * Matrix4::rotationY(0.3f));
    anchor->updateGlobalMatrix();
    ASSERT_TRUE(text->preRender(1, camera));
    const float width = 2.0f * text->getAspect();
    const float spans[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (uint32_t i = 0; i < 4; ++i) {
        // The width axis is −z, hence the minus sign. For a card 4 wide and 2 high, corner 1 with
        // spans (0.5, −0.5) is the local point (0, −1, −2).
        const Point3 local(0.0f, 2.0f * spans[i][1], -width * spans[i][0]);
        const Vector4 clip = camera->getViewProjection() * Vector4(anchor->getGlobalMatrix() * local);
        // The corners stay undivided clip coordinates with their real w, unlike a screen quad with
        // w = 1, so x and y are compared before any division.
        EXPECT_NEAR(text->getPosition(i)[0], clip.getX(), 1e-4f) << "corner " << i;
        EXPECT_NEAR(text->getPosition(i)[1], clip.getY(), 1e-4f) << "corner " << i;
        EXPECT_NEAR(text->getPosition(i)[3], clip.getW(), 1e-4f) << "corner " << i;
        EXPECT_EQ(text->getPosition(i)[2], 0.0f);
    }
}

// A clone must have its own shader instance and texture but share the font, and must look and be
// placed like its source.
TEST_F(PTextTest, AClonedTextHasPartsOfItsOwnAndTheSameLook)
{
    PText* text = makeText("Copied");
    // Four different channel values on a single corner make a swapped channel or corner visible.
    text->setColours(2, 10, 20, 30, 40);
    text->setCenter(0.0f, 1.0f);
    text->setLineHeight(0.25f);
    text->setRelativeXY(false, 0.5f, -0.5f);
    text->setTracking(64);
    // Renders again so that the tracking set above is in the texture before the copy is taken and
    // the widths are compared.
    ASSERT_EQ(text->setText("Copied"), PE_RESULT_NO_ERROR);
    PObject* object = nullptr;
    ASSERT_EQ(text->clone(nullptr, object), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PText*>(object);
    // Placement starts from the owning node, so the copy is hung under the same anchor before the
    // positions are compared.
    ASSERT_EQ(anchor->addRenderInstance(copy), PE_RESULT_NO_ERROR);
    EXPECT_NE(copy->getOwnShaderInstance(), text->getOwnShaderInstance());
    EXPECT_EQ(copy->getShaderInstance(), copy->getOwnShaderInstance());
    EXPECT_NE(copy->getTexture(), text->getTexture());
    EXPECT_EQ(copy->getFont(), font);
    EXPECT_STREQ(copy->getText(), "Copied");
    EXPECT_EQ(copy->getTracking(), 64);
    EXPECT_EQ(copy->getTexture()->getWidth(), text->getTexture()->getWidth());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::vector<float>(copy->getColour(i), copy->getColour(i) + 4),
                  std::vector<float>(text->getColour(i), text->getColour(i) + 4));
    }
    ASSERT_TRUE(text->preRender(1, camera));
    ASSERT_TRUE(copy->preRender(1, camera));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::vector<float>(copy->getPosition(i), copy->getPosition(i) + 4),
                  std::vector<float>(text->getPosition(i), text->getPosition(i) + 4));
    }
    // The test holds the copy that clone handed out and deletes it here, while the scene it hangs
    // in still exists.
    delete copy;
}

// Adds saving and loading. The whole fixture database is written, so a loaded copy brings its own
// anchor and font and can be compared with the original text.
class PTextFileTest : public PTextTest
{
protected:
    // The text database saved into a file; the file's bytes.
    std::string saveTexts(TestSupport::TempDir& folder, bool binary)
    {
        // saveToFile takes the folder with a "file:" prefix and the file name apart from it, while
        // the stream below opens the plain path.
        const std::string directory = "file:" + folder.path().string();
        EXPECT_EQ(database->saveToFile("texts.ruvv", directory.c_str(), binary), PE_RESULT_NO_ERROR);
        std::ifstream in(folder.file("texts.ruvv"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Loads the file's bytes as a database of its own; its id, 0 when the load failed.
    static uint32_t loadBytes(TestSupport::TempDir& folder, const std::string& name, const std::string& bytes)
    {
        // The unnamed stream closes at the end of this statement, so the file is completely
        // written before it is loaded.
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        uint32_t id = 0;
        // The result code is not looked at; an id that is still 0 tells the callers that the load
        // failed.
        Extra::loadDatabaseFile(folder.file(name).c_str(), &id, false, true);
        return id;
    }
};

TEST_F(PTextFileTest, ATextRoundTripsThroughBothFileForms)
{
    // The \xC3\xB6 pair is one letter in UTF-8, so the round trip also covers text beyond ASCII.
    PText* text = makeText("R\xC3\xB6und trip");
    text->setColours(1, 255, 0, 0, 255);
    text->setColours(8, 0, 0, 255, 64);
    text->setCenter(0.25f, 0.75f);
    text->setLineHeight(0.3f);
    text->setRelativeXY(false, 0.1f, 0.2f);
    text->setRelativeZ(true, 0.05f);
    text->setScale(true);
    text->set3d(true, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    text->setTracking(32);
    // Renders the same string again, so that the original's aspect includes the tracking, as the
    // loaded copy's will.
    ASSERT_EQ(text->setText(text->getText()), PE_RESULT_NO_ERROR);
    ASSERT_TRUE(text->preRender(1, camera));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        TestSupport::TempDir folder;
        const std::string bytes = saveTexts(folder, binary);
        const uint32_t id = loadBytes(folder, binary ? "a.ruvv" : "b.ruvv", bytes);
        ASSERT_NE(id, 0u);
        PDatabase* loaded = PDatabaseRegistry::getDatabase(id);
        auto* anchorCopy = static_cast<PVisibleRenderNode*>(loaded->findObject("anchor"));
        ASSERT_NE(anchorCopy, nullptr);
        auto* copy = static_cast<PText*>(loaded->findObject(text->getName()));
        ASSERT_NE(copy, nullptr);
        // static_cast checks nothing, so the type is confirmed before members of PText are used.
        ASSERT_EQ(copy->getType(), &PText::classDescriptor);
        EXPECT_EQ(copy->getOwningNode(), anchorCopy);
        EXPECT_STREQ(copy->getText(), text->getText());
        ASSERT_NE(copy->getFont(), nullptr);
        EXPECT_STREQ(copy->getFont()->getName(), "font");
        EXPECT_EQ(copy->getShaderInstance(), copy->getOwnShaderInstance());
        EXPECT_EQ(copy->getTracking(), 32);
        // The links completed and the text was rendered in the loaded font.
        EXPECT_FLOAT_EQ(copy->getAspect(), text->getAspect());
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(std::vector<float>(copy->getColour(i), copy->getColour(i) + 4),
                      std::vector<float>(text->getColour(i), text->getColour(i) + 4));
        }
        // The same placement for the same camera (the anchor's matrix came along).
        anchorCopy->updateGlobalMatrix();
        // The fixture's camera serves both databases, so a difference in position can come only
        // from the loaded text or its anchor.
        ASSERT_TRUE(copy->preRender(1, camera));
        for (uint32_t i = 0; i < 4; ++i) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(copy->getPosition(i)[c], text->getPosition(i)[c], 1e-6f);
            }
        }
        // The loaded database is removed before the next round, so the XML pass does not meet the
        // binary pass's copy.
        ASSERT_EQ(PDatabaseRegistry::removeDatabase(id), PE_RESULT_NO_ERROR);
    }
}

// Every attribute, and the COLORS element, is required: a file without one does not load.
TEST_F(PTextFileTest, AFileWithoutAnAttributeOrItsColoursDoesNotLoad)
{
    makeText("Broken");
    TestSupport::TempDir folder;
    // The XML form is used because its attributes can be cut out as plain text.
    const std::string bytes = saveTexts(folder, false);
    ASSERT_NE(bytes.find("<TEXTINSTANCE"), std::string::npos);
    const char* const kAttributes[] = {"scale",   "3d",         "relativeXY", "relativeZ", "xAxis",
                                       "yAxis",   "centerX",    "centerY",    "offsetX",   "offsetY",
                                       "offsetZ", "lineHeight", "tracking",   "font",      "text"};
    const size_t element = bytes.find("<TEXTINSTANCE");
    int n = 0;
    for (const char* attribute : kAttributes) {
        SCOPED_TRACE(attribute);
        // The search starts at the text's element, as others may have attributes of the same name.
        // The leading space and the =" after it make it match the whole name.
        const size_t at = bytes.find(std::string(" ") + attribute + "=\"", element);
        ASSERT_NE(at, std::string::npos);
        // The inner find gives the opening quote and the outer one the closing quote. For `
        // font="x"` at 0 they are at 6 and 8, so the 9 characters from the space through the
        // closing quote go and the XML stays well formed.
        const size_t end = bytes.find('"', bytes.find('"', at) + 1);
        std::string broken = bytes;
        broken.erase(at, end + 1 - at);
        EXPECT_EQ(loadBytes(folder, "broken" + std::to_string(n++) + ".ruvv", broken), 0u);
    }
    const size_t colours = bytes.find("<COLORS", element);
    const size_t coloursEnd = bytes.find("</COLORS>", colours);
    // One check is enough for both searches: if the opening tag is not found, searching on from
    // npos gives npos too.
    ASSERT_NE(coloursEnd, std::string::npos);
    std::string withoutColours = bytes;
    // 9 is the length of "</COLORS>", so the closing tag is removed as well.
    withoutColours.erase(colours, coloursEnd + 9 - colours);
    EXPECT_EQ(loadBytes(folder, "nocolours.ruvv", withoutColours), 0u);
    std::string shortColours = bytes;
    const size_t data = bytes.find('>', colours) + 1;
    // Three numbers cannot fill four corners of four channels, so an element that is present but
    // too short must also be refused.
    shortColours.replace(data, coloursEnd - data, " 1 2 3 ");
    EXPECT_EQ(loadBytes(folder, "shortcolours.ruvv", shortColours), 0u);
    // The untouched file loads.
    EXPECT_NE(loadBytes(folder, "whole.ruvv", bytes), 0u);
}

} // namespace
