#include "MenuGLFixture.h"

#include "Menus/Menu.h"
#include "Menus/WidgetSlider.h"
#include "Menus/WidgetToggle.h"

#include "Foundation/Constants.h"

#include "engine/render/gl/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kTolerance = 24;

using MenuPictureGLTest = MenusTest::MenuGL;

// Three buttons, a two-line text, a sprite, a three-option toggle and a slider at 50, before and after
// a press of down moves the mark from the first button to the second.
TEST_F(MenuPictureGLTest, TheFixtureMenuBeforeAndAfterADownPress)
{
    // Marks of a size the small frame shows.
    const float savedWidth = MENU_PAUSE_NODE_WIDTH;
    const float savedHeight = MENU_PAUSE_NODE_HEIGHT;
    MENU_PAUSE_NODE_WIDTH = 0.05f;
    MENU_PAUSE_NODE_HEIGHT = 0.05f;
    std::unique_ptr<Menu> menu = load("fixture");
    MENU_PAUSE_NODE_WIDTH = savedWidth;
    MENU_PAUSE_NODE_HEIGHT = savedHeight;
    ASSERT_EQ(menu->getSliders().size(), 1u);
    ASSERT_EQ(menu->getToggles().size(), 1u);
    menu->getSliders()[0]->setValue(50.0f);
    menu->getToggles()[0]->setValue(1.0f);
    menu->show();
    std::string verdict = GLTest::compareWithGolden("menu_fixture", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    menu->applyInput(MenusTest::menuInput("down"), PlayerInputState(), 0.016f);
    verdict = GLTest::compareWithGolden("menu_fixture_down", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    menu->hide();
}

} // namespace
