/*
 * Drives the sliders and toggles of a loaded test menu and checks their values, sounds, texts and
 * sprite geometry, then tests sprites by themselves, down to drawn pixels. Most tests set a start
 * value, let a frame pass, clear the recorded sounds and make one change between the timer update
 * and the widget update. The sound list comes from the fixture and grows until it is cleared, so
 * clearing it just before the change ties a sound to that change. The menu is loaded anew for each
 * test, so changes to its widgets do not carry over.
 */
#include "MenuGLFixture.h"

#include "Menus/Menu.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/WidgetSlider.h"
#include "Menus/WidgetToggle.h"

#include "Client/Sprite.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Shader.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"

#include "render/PShaderGroup.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

#include "engine/render/gl/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The loaded menu has one slider running from 0 to 10 and three toggles: index 0 has two options,
// index 1 three and index 2 one.
class WidgetGLTest : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        menu = load("widgets");
        // The tests index these lists without further checks. A fatal failure in SetUp keeps the
        // test body from running, so a wrong layout cannot lead to a bad access.
        ASSERT_EQ(menu->getSliders().size(), 1u);
        ASSERT_EQ(menu->getToggles().size(), 3u);
    }
    // The widgets' timers leave the timer manager while it is still the current one.
    void TearDown() override
    {
        menu.reset();
        MenuGL::TearDown();
    }

    // One frame of the timers and the widget: the change (if any) between the timer update and the
    // widget's own update, as a hosting menu makes it.
    template <class Change> void frame(Widget& widget, float dt, Change change)
    {
        // The timers and the widget receive the same time step, so intervals measured by timers
        // agree with the widget's own time.
        TimerManager::getInstance().update(dt);
        change();
        widget.update(dt);
    }
    // Used after setValue, so that whatever setting the value caused is over before the sounds are
    // cleared and the tested step is made.
    void idleFrame(Widget& widget)
    {
        frame(widget, 0.016f, [] {});
    }

    std::unique_ptr<Menu> menu;
};

// The part of the x axis a sprite covers, from its anchor.
struct Span
{
    float left;
    float right;
};

// The width is the scale times the texture's width in texels: scale 0.5 on 64 texels gives 32. A
// centred sprite at x 0 then covers -16 to 16, and a left-anchored one 0 to 32.
Span spanOf(const Sprite& sprite, bool centred)
{
    const float width = sprite.getScale().x * static_cast<float>(sprite.getTexture()->getWidth());
    const float left = centred ? sprite.getPosition().x - width / 2.0f : sprite.getPosition().x;
    return Span{left, left + width};
}

TEST_F(WidgetGLTest, OnlyStepsInsideTheRangeSound)
{
    // A step sounds only when it lands strictly between the first and last option. Three options
    // have one such place, value 1; two options or one have none, so those toggles stay silent.
    const struct
    {
        const char* what;
        size_t toggle;
        float start;
        int32_t delta;
        float value;
        bool sound;
    } cases[] = {
        {"three options: onto the middle", 1, 0.0f, 1, 1.0f, true},
        {"three options: down onto the middle", 1, 2.0f, -1, 1.0f, true},
        {"three options: onto the last", 1, 1.0f, 1, 2.0f, false},
        {"three options: past the last, clamped", 1, 2.0f, 1, 2.0f, false},
        {"three options: three at once", 1, 0.0f, 3, 2.0f, false},
        {"three options: onto the first", 1, 1.0f, -1, 0.0f, false},
        {"three options: below the first", 1, 0.0f, -1, 0.0f, false},
        {"two options never sound", 0, 0.0f, 1, 1.0f, false},
        {"two options back", 0, 1.0f, -1, 0.0f, false},
        {"one option stays", 2, 0.0f, 1, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Widget& toggle = *menu->getToggles()[c.toggle];
        toggle.setValue(c.start);
        idleFrame(toggle);
        sounds.clear();
        frame(toggle, 0.016f, [&] { toggle.step(c.delta); });
        EXPECT_EQ(toggle.getValue(), c.value);
        // The whole list is compared, so a sound played twice would fail as well as a missing one.
        EXPECT_EQ(sounds, c.sound ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }

    // The slider follows the same rule with fractions: 0.5 to 1.5 sounds, while 9 to 10 lands on
    // the end and is silent. From -3 a step of 1 gives -2, clamped to 0; had setValue already
    // clamped the start to 0, the result would be 1.
    const struct
    {
        float start;
        int32_t delta;
        float value;
        bool sound;
    } sliderCases[] = {
        {5.0f, 1, 6.0f, true},   {0.5f, 1, 1.5f, true},   {9.0f, 1, 10.0f, false}, {10.0f, 1, 10.0f, false},
        {1.0f, -1, 0.0f, false}, {0.0f, -1, 0.0f, false}, {-3.0f, 1, 0.0f, false}, {9.5f, -1, 8.5f, true},
    };
    Widget& slider = *menu->getSliders()[0];
    for (const auto& c : sliderCases) {
        SCOPED_TRACE(testing::Message() << "slider from " << c.start << " by " << c.delta);
        slider.setValue(c.start);
        idleFrame(slider);
        sounds.clear();
        frame(slider, 0.016f, [&] { slider.step(c.delta); });
        EXPECT_EQ(slider.getValue(), c.value);
        EXPECT_EQ(sounds, c.sound ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }

    slider.setValue(5.0f);
    idleFrame(slider);
    // The step from 5 to 6 sounds in the table above, so silence here can only come from this
    // switch.
    slider.setSoundEnabled(false);
    sounds.clear();
    frame(slider, 0.016f, [&] { slider.step(1); });
    EXPECT_TRUE(sounds.empty());
}

TEST_F(WidgetGLTest, AHeldSliderSoundsAtMostOncePerInterval)
{
    Widget& slider = *menu->getSliders()[0];
    slider.setValue(0.0f);
    idleFrame(slider);
    const float dt = 0.016f;
    std::vector<int32_t> soundFrames;
    // Sixty frames of 0.016 s carry the slider 9.6 units, just short of 10, so it does not reach
    // the end, where it would fall silent.
    for (int32_t i = 0; i < 60; ++i) {
        sounds.clear();
        frame(slider, dt, [&] { slider.move(1, dt); });
        if (!sounds.empty()) {
            soundFrames.push_back(i);
        }
    }
    // 10 units a second (the whole range in MENU_PAUSE_SLIDER_SPEED): 0.96 after 60 frames.
    EXPECT_NEAR(slider.getValue(), 60 * 10.0f * dt, 1e-3f);
    // Makes the index below valid and keeps the gap loop from passing with nothing to compare.
    ASSERT_GE(soundFrames.size(), 8u);
    EXPECT_EQ(soundFrames[0], 0);
    for (size_t i = 1; i < soundFrames.size(); ++i) {
        // Sounds can only fall on whole frames, so a gap may exceed the interval by up to one
        // frame but must not be shorter.
        const float gap = static_cast<float>(soundFrames[i] - soundFrames[i - 1]) * dt;
        EXPECT_GE(gap, MENU_WIDGET_SFX_INTERVAL);
        EXPECT_LE(gap, MENU_WIDGET_SFX_INTERVAL + dt);
    }
    // A step is never more than 1, and a widget without a range does not move.
    slider.setValue(0.0f);
    // Five seconds at 10 units a second would ask for 50 units; the limit lets through 1.
    slider.move(1, 5.0f);
    EXPECT_EQ(slider.getValue(), 1.0f);
    MenuXmlAttributes fixed;
    // Equal ends give a range of zero, so neither direction has anywhere to go and the value stays
    // at 3.
    fixed.minValue = 3.0f;
    fixed.maxValue = 3.0f;
    WidgetSlider still(fixed);
    still.move(1, 0.5f);
    still.move(-1, 0.5f);
    EXPECT_EQ(still.getValue(), 3.0f);
}

TEST_F(WidgetGLTest, TheSliderShowsItsValueTruncatedAndItsKnobUnbounded)
{
    WidgetSlider& slider = *menu->getSliders()[0];
    // A new slider shows its maximum.
    EXPECT_EQ(slider.getValue(), 10.0f);
    EXPECT_EQ(slider.getText(0)->getText(), L"10");
    // The knob sits at value / 10 - 0.5: 2.9 gives -0.21, and 50 gives 4.5, far beyond the bar.
    // The text drops the fraction towards zero, so -0.5 reads "0" and not "-1".
    const struct
    {
        float value;
        const wchar_t* text;
        float knobX;
    } cases[] = {
        {2.9f, L"2", 0.29f - 0.5f},  {-0.5f, L"0", -0.05f - 0.5f}, {0.0f, L"0", -0.5f},
        {50.0f, L"50", 5.0f - 0.5f}, {10.0f, L"10", 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        slider.setValue(c.value);
        EXPECT_EQ(slider.getText(0)->getText(), c.text);
        EXPECT_NEAR(slider.getKnobs()[0]->getPosition().x, c.knobX, 1e-5f);
    }
    ASSERT_EQ(slider.getBars().size(), 1u);
    // The bar is anchored at its left edge, hence no centring; it spans the track of width 1
    // around the widget's origin.
    const Span bar = spanOf(*slider.getBars()[0], false);
    EXPECT_NEAR(bar.left, -0.5f, 1e-5f);
    EXPECT_NEAR(bar.right, 0.5f, 1e-5f);
}

TEST_F(WidgetGLTest, ToggleMarksAndBarsJoinWithoutGaps)
{
    const float d = MENU_PAUSE_NODE_WIDTH;
    const WidgetToggle& three = *menu->getToggles()[1];
    ASSERT_EQ(three.getKnobs().size(), 3u);
    ASSERT_EQ(three.getBars().size(), 2u);
    // For a toggle the maximum is the number of options, one more than the highest value a step
    // can reach.
    EXPECT_EQ(three.getMaxValue(), 3.0f);
    EXPECT_NEAR(three.getWidth(), 1.0f + d, 1e-6f);
    // Collected from left to right as mark, bar, mark, bar, mark, so that neighbours in the list
    // are neighbours on screen.
    std::vector<Span> spans;
    for (size_t i = 0; i < 3; ++i) {
        spans.push_back(spanOf(*three.getKnobs()[i], true));
        if (i < 2) {
            spans.push_back(spanOf(*three.getBars()[i], false));
        }
    }
    // The outer marks reach d beyond 0 and 1, so the drawn row is 1 + 2d wide, more than the 1 + d
    // that getWidth reports.
    EXPECT_NEAR(spans.front().left, -d, 1e-5f);
    EXPECT_NEAR(spans.back().right, 1.0f + d, 1e-5f);
    for (size_t i = 1; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        // Equal edges rule out both a gap and an overlap; the check after it rejects a piece of no
        // width, which could otherwise pass unnoticed.
        EXPECT_NEAR(spans[i].left, spans[i - 1].right, 1e-5f);
        EXPECT_GT(spans[i].right, spans[i].left);
    }

    // One option: its mark at 0 and no bar.
    const WidgetToggle& single = *menu->getToggles()[2];
    ASSERT_EQ(single.getKnobs().size(), 1u);
    EXPECT_TRUE(single.getBars().empty());
    EXPECT_NEAR(spanOf(*single.getKnobs()[0], true).left, -d, 1e-5f);
}

TEST_F(WidgetGLTest, OnlyExistingOptionTextsAreColoured)
{
    WidgetToggle& two = *menu->getToggles()[0];
    // "maxValue" 5 on two options: the value starts beyond the texts.
    EXPECT_EQ(two.getValue(), 5.0f);
    EXPECT_EQ(two.getMaxValue(), 2.0f);
    const Vector3 second = two.getSecondColor();
    const Vector3 normal = two.getColor();
    // With the value at 5 no option is chosen, so both texts carry the second colour.
    EXPECT_EQ(two.getText(0)->getColor().getX(), second.getX());
    EXPECT_EQ(two.getText(1)->getColor().getX(), second.getX());
    const struct
    {
        float value;
        bool highlighted;
        // The index of the option drawn as chosen, or -1 for none. The value is cut towards zero,
        // so 0.7 and -0.5 both choose option 0, while -1 and 2 fall outside. The 1e30 rows matter
        // because converting a float too large for the integer type is undefined in C++, so the
        // range has to be settled before any such conversion.
        int32_t coloured;
    } cases[] = {{1.0f, false, 1},  {0.7f, true, 0},   {-0.5f, false, 0},  {-1.0f, false, -1},
                 {2.0f, false, -1}, {1e30f, true, -1}, {-1e30f, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        two.setHighlighted(c.highlighted);
        two.setValue(c.value);
        for (int32_t i = 0; i < 2; ++i) {
            const Vector4 colour = two.getText(i)->getColor();
            // An option that is not chosen keeps the second colour even while the widget is
            // highlighted; the highlight changes only the chosen text.
            const Vector3 expected = i != c.coloured ? second
                                     : c.highlighted ? two.getHighlightColor()
                                                     : normal;
            EXPECT_EQ(colour.getX(), expected.getX()) << i;
            EXPECT_EQ(colour.getY(), expected.getY()) << i;
        }
    }
    two.highlight();
    EXPECT_TRUE(two.isHighlighted());
    // The value is still -1e30 from the last row, so the mark takes the highlight colour even when
    // no option is chosen.
    EXPECT_EQ(two.getKnobs()[0]->getTint().getX(), two.getHighlightColor().getX());
    two.unhighlight();
    EXPECT_EQ(two.getKnobs()[0]->getTint().getX(), normal.getX());
    EXPECT_EQ(two.getKind(), kWidgetToggle);
    EXPECT_EQ(menu->getSliders()[0]->getKind(), kWidgetSlider);
}

TEST_F(WidgetGLTest, WidgetsHangUnderTheMenuRootAndCanBeTakenOff)
{
    Widget* slider = menu->getSliders()[0];
    // The chain is knob, widget root, menu root, so moving or removing the widget's root takes its
    // sprites along.
    EXPECT_EQ(slider->getRootNode()->getParent(), menu->getRoot());
    EXPECT_EQ(slider->getKnobs()[0]->getNode()->getParent(), slider->getRootNode());
    // Detaching cuts only the link to the menu's root: the widget and its node stay alive and can
    // be attached again.
    menu->detachWidget(slider);
    EXPECT_EQ(slider->getRootNode()->getParent(), nullptr);
    menu->attachWidget(slider);
    EXPECT_EQ(slider->getRootNode()->getParent(), menu->getRoot());
}

TEST_F(WidgetGLTest, SpritesKeepTheirFirstSizeAndSetTheSharedShaderUpOnce)
{
    Sprite bar("slider_bar", kAlignLeft, kAlignMiddle, -1, true);
    ASSERT_NE(bar.getNode(), nullptr);
    Shader* shader = ContentManager::getInstance().getShader("Sprite", "mesh_no_pos_vert", "font_frag", true);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->getGroup()->getDefaultRenderSortPriority(), 0xFFFFFFFFu);
    // A marker value: if building the second sprite set the shared group up again, the 5 would be
    // overwritten. The original priority is put back afterwards because later sprites use the same
    // group.
    shader->getGroup()->setDefaultRenderSortPriority(5);
    Sprite second("slider_circle_full", kAlignCenter, kAlignMiddle, -1, false);
    EXPECT_EQ(shader->getGroup()->getDefaultRenderSortPriority(), 5u);
    shader->getGroup()->setDefaultRenderSortPriority(0xFFFFFFFFu);
    // The shader is shared, but each sprite has its own instance, so their parameters can differ.
    EXPECT_NE(bar.getShaderInstance(), second.getShaderInstance());

    // 64 x 16 texels; another texture leaves the natural size as it was.
    bar.setTexture("slider_circle_full");
    // The scale is the size divided by the first texture's texels: 32 / 64 is 0.5 and 32 / 16 is
    // 2.
    bar.setSize(Vector2(32.0f, 32.0f));
    EXPECT_EQ(bar.getScale(), Vector2(0.5f, 2.0f));
    bar.setPosition(Vector2(3.0f, 4.0f));
    bar.setDepth(-2.0f);
    const Vectormath::Aos::Matrix4 m = bar.getNode()->getLocalMatrix();
    EXPECT_EQ(m.getCol0().getX(), 0.5f);
    EXPECT_EQ(m.getCol1().getY(), 2.0f);
    EXPECT_EQ(m.getTranslation().getX(), 3.0f);
    // Sprite positions count y downwards and the scene counts it upwards, so 4 becomes -4 in the
    // node's matrix.
    EXPECT_EQ(m.getTranslation().getY(), -4.0f);
    EXPECT_EQ(m.getTranslation().getZ(), -2.0f);
    bar.setScale(3.0f);
    EXPECT_EQ(bar.getNode()->getLocalMatrix().getCol1().getY(), 3.0f);
    // Changing the scale rebuilds the matrix without losing the position set before it.
    EXPECT_EQ(bar.getNode()->getLocalMatrix().getTranslation().getY(), -4.0f);
    bar.setColor(Vector3(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(bar.getTint().getW(), 1.0f);
    bar.setTint(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(bar.getTint().getW(), 0.4f);

    // Without a texture the sprite has no node and keeps its values.
    Sprite missing("no_such_texture", 1, 1, -1, false);
    EXPECT_EQ(missing.getNode(), nullptr);
    // These calls must cope with the absent node; the position is kept in the sprite itself and
    // can still be read back.
    missing.setPosition(Vector2(1.0f, 1.0f));
    missing.setSize(Vector2(4.0f, 4.0f));
    missing.attachTo(menu->getRoot());
    EXPECT_EQ(missing.getPosition(), Vector2(1.0f, 1.0f));
}

// Anchor 0 puts the quad's left (top) edge at its origin, 1 its centre, 2 its right (bottom) edge: a
// quad at the window's centre covers the pixels on that side of it.
TEST_F(WidgetGLTest, AnchorsPlaceTheQuadAroundItsOrigin)
{
    // The last row puts the left and bottom edges at the centre, so the quad lies to the upper
    // right, where neither probe looks, and both must miss it.
    const struct
    {
        int32_t anchorX;
        int32_t anchorY;
        bool upperLeft;
        bool lowerRight;
    } cases[] = {{0, 0, false, true}, {1, 1, true, true}, {2, 2, true, false}, {0, 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchorX << "," << c.anchorY);
        Sprite quad("slider_bar", c.anchorX, c.anchorY, -1, true);
        quad.setSize(Vector2(0.4f, 0.4f));
        quad.setColor(Vector3(1.0f, 0.0f, 0.0f));
        const GLTest::RgbImage frame = draw();
        // Pixels are three bytes each in rows without padding, and offset 1 is green. The pure red
        // quad has almost no green there, so the test relies on a background whose green is at
        // least 64.
        const auto red = [&](uint32_t x, uint32_t y) {
            return frame.pixels[(y * frame.width + x) * 3 + 1] < 64;
        };
        const uint32_t cx = frame.width / 2;
        const uint32_t cy = frame.height / 2;
        // The probes sit 20 pixels from the centre on one diagonal. Image rows run downwards, so
        // subtracting from y moves up.
        EXPECT_EQ(red(cx - 20, cy - 20), c.upperLeft);
        EXPECT_EQ(red(cx + 20, cy + 20), c.lowerRight);
    }
}

} // namespace
