#include "Menus/CreditLine.h"
#include "Menus/CreditScroller.h"
#include "Menus/CreditsMenu.h"
#include "Menus/FinalCreditsMenu.h"

#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"

#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The y of every line's role text.
std::vector<float> heights(const std::vector<CreditLine*>& lines)
{
    std::vector<float> ys;
    for (const CreditLine* line : lines) {
        ys.push_back(line->role->getPosition().y);
    }
    return ys;
}

// Every height moved by the same distance.
void expectMovedBy(const std::vector<float>& before, const std::vector<float>& after, float distance)
{
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i] - before[i], distance, 1e-5f) << "line " << i;
    }
}

// The credits screen of the shipped layout "creditsmenu", shown.
class CreditsMenuGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        menu = std::make_unique<CreditsMenu>();
        menu->load();
        menu->show();
        sounds.clear();
    }

    void TearDown() override
    {
        MENU_CREDIT_VISIBLE_ENTRIES = 5;
        menu.reset();
        MenuGL::TearDown();
    }

    const std::vector<CreditLine*>& lines() const { return menu->getCredits(); }
    const CreditLine* line(size_t index) const { return lines().at(index); }
    void settle() { menu->updateCredits(MenusTest::MenuGL::mouse, 0.2f); }

    std::unique_ptr<CreditsMenu> menu;
};

// Inside the window the highlight moves and nothing slides; at the window's edge the whole list
// slides one line step over 0.1 s, easing out; beyond the first or last line the move is undone
// without a sound.
TEST_F(CreditsMenuGL, TheHighlightMovesInsideTheWindowAndTheListSlidesAtItsEdges)
{
    const size_t count = lines().size();
    ASSERT_GE(count, 8u);
    const float step = menu->getLineStep();
    ASSERT_GT(step, 0.0f);
    EXPECT_EQ(menu->getCurrent(), line(0));
    // Shown a quarter unit below their layout places.
    EXPECT_NEAR(line(0)->role->getPosition().y, line(0)->rolePosition.y + 0.25f, 1e-5f);

    std::vector<float> before = heights(lines());
    for (int k = 0; k < 4; ++k) {
        menu->selectNext();
    }
    settle();
    EXPECT_EQ(menu->getCursor(), 4);
    EXPECT_EQ(menu->getTop(), 0);
    EXPECT_EQ(heights(lines()), before);
    EXPECT_EQ(sounds, std::vector<int32_t>(4, 0));

    menu->selectNext();
    EXPECT_EQ(menu->getCursor(), 4);
    EXPECT_EQ(menu->getTop(), 1);
    EXPECT_EQ(menu->getCurrent(), line(5));
    menu->updateCredits(mouse, 0.05f);
    // Halfway through the time the ease-out has covered sqrt(3)/2 of the way.
    expectMovedBy(before, heights(lines()), -step * 0.8660254f);
    menu->updateCredits(mouse, 0.05f);
    expectMovedBy(before, heights(lines()), -step);

    // On to the last line, then one more: undone, silent.
    while (menu->getCurrent() != lines().back()) {
        menu->selectNext();
    }
    settle();
    EXPECT_EQ(menu->getTop(), static_cast<int32_t>(count) - 5);
    sounds.clear();
    before = heights(lines());
    menu->selectNext();
    settle();
    EXPECT_EQ(menu->getCurrent(), lines().back());
    EXPECT_EQ(heights(lines()), before);
    EXPECT_TRUE(sounds.empty());

    // Back up to the window's top line, and one more: the list slides down again.
    for (int k = 0; k < 4; ++k) {
        menu->selectPrevious();
    }
    settle();
    EXPECT_EQ(menu->getCursor(), 0);
    before = heights(lines());
    menu->selectPrevious();
    settle();
    EXPECT_EQ(menu->getCursor(), 0);
    EXPECT_EQ(menu->getTop(), static_cast<int32_t>(count) - 6);
    expectMovedBy(before, heights(lines()), step);
}

TEST_F(CreditsMenuGL, AWindowWiderThanTheListNeverSlidesAndStopsAtTheLastLine)
{
    MENU_CREDIT_VISIBLE_ENTRIES = 50;
    const std::vector<float> before = heights(lines());
    for (size_t k = 0; k + 1 < lines().size(); ++k) {
        menu->selectNext();
    }
    sounds.clear();
    menu->selectNext();
    settle();
    EXPECT_EQ(menu->getCursor(), static_cast<int32_t>(lines().size()) - 1);
    EXPECT_EQ(menu->getTop(), 0);
    EXPECT_EQ(heights(lines()), before);
    EXPECT_TRUE(sounds.empty());
}

// A second move during a slide carries what the first had left, over a full slide time.
TEST_F(CreditsMenuGL, TwoQuickMovesSlideTheirDistancesTogether)
{
    for (int k = 0; k < 4; ++k) {
        menu->selectNext();
    }
    const std::vector<float> before = heights(lines());
    menu->selectNext();
    menu->updateCredits(mouse, 0.05f);
    menu->selectNext();
    menu->updateCredits(mouse, 0.09f);
    EXPECT_GT(heights(lines())[0] - before[0], -2.0f * menu->getLineStep());
    menu->updateCredits(mouse, 0.01f);
    expectMovedBy(before, heights(lines()), -2.0f * menu->getLineStep());
}

// Two wheel notches towards the user move down twice in one frame; one away moves up.
TEST_F(CreditsMenuGL, TheWheelMovesTheHighlightANotchALine)
{
    mouse.wheel = -2;
    menu->updateCredits(mouse, 0.0f);
    EXPECT_EQ(menu->getCurrent(), line(2));
    mouse.wheel = 1;
    menu->updateCredits(mouse, 0.0f);
    EXPECT_EQ(menu->getCurrent(), line(1));
    mouse.wheel = 0;
}

TEST_F(CreditsMenuGL, LinesFadeByTheirDistanceFromTheMiddleAndKeepTheirColour)
{
    const struct
    {
        float y;
        float alpha;
    } cases[] = {{0.0f, 1.0f}, {0.3f, 1.0f}, {-0.45f, 0.5f}, {0.45f, 0.5f}, {0.6f, 0.0f}, {-0.9f, 0.0f}};
    CreditLine& first = *lines().front();
    const Vectormath::Aos::Vector4 colour = first.role->getColor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        first.role->setPosition(first.role->getPosition().x, c.y);
        menu->onUpdate(0.0f);
        for (const TextSprite* text : {first.role, first.name}) {
            EXPECT_NEAR(text->getColor().getW(), c.alpha, 1e-5f);
            EXPECT_FLOAT_EQ(text->getColor().getX(), colour.getX());
        }
    }
}

// Hidden, the current line loses its highlight; shown again the list starts at its top.
TEST_F(CreditsMenuGL, ShowingAgainStartsAtTheTopWithTheFirstLineLit)
{
    for (int k = 0; k < 6; ++k) {
        menu->selectNext();
    }
    menu->updateCredits(mouse, 0.05f);
    const CreditLine* left = menu->getCurrent();
    menu->hide();
    EXPECT_FLOAT_EQ(left->role->getColor().getX(), 0.0f);
    menu->show();
    EXPECT_EQ(menu->getCurrent(), line(0));
    EXPECT_EQ(menu->getTop(), 0);
    EXPECT_NEAR(line(0)->role->getPosition().y, line(0)->rolePosition.y + 0.25f, 1e-5f);
    settle();
    EXPECT_NEAR(line(0)->role->getPosition().y, line(0)->rolePosition.y + 0.25f, 1e-5f);
}

using FinalCreditsGL = MenusTest::MenuGL;

// Credits only: the layout's title is not made; the lines rise a tenth of a unit a second from their
// offset places, and the colour fades between the two credit colours, a fade of no length at once.
TEST_F(FinalCreditsGL, TheRollRisesFromItsOffsetAndFadesItsColour)
{
    const std::string savedFirst = DIRECTOR_CREDIT_COLOR_1;
    const std::string savedSecond = DIRECTOR_CREDIT_COLOR_2;
    DIRECTOR_CREDIT_COLOR_1 = "000000";
    DIRECTOR_CREDIT_COLOR_2 = "ff8000";
    FinalCreditsMenu menu(true);
    menu.load();
    EXPECT_TRUE(menu.getTexts().empty());
    EXPECT_TRUE(menu.getItems().empty());
    ASSERT_FALSE(menu.getLines().empty());
    const float start = menu.getLines().front()->rolePosition.y;
    menu.offsetCredits(Vector2(0.0f, 1.7f));
    menu.show();
    EXPECT_NEAR(menu.getLines().front()->role->getPosition().y, start + 1.7f, 1e-5f);
    menu.onUpdate(2.0f);
    EXPECT_NEAR(menu.getLines().front()->role->getPosition().y, start + 1.5f, 1e-5f);
    EXPECT_NEAR(menu.getLines().front()->name->getPosition().y, start + 1.5f, 1e-5f);

    const TextSprite& role = *menu.getLines().back()->role;
    menu.fadeToColor2(1.0f);
    menu.updateColorFade(0.5f);
    EXPECT_NEAR(role.getColor().getX(), 0.5f, 1e-5f);
    EXPECT_NEAR(role.getColor().getY(), 0.5f * 128.0f / 255.0f, 1e-5f);
    EXPECT_TRUE(menu.isFading());
    menu.updateColorFade(0.5f);
    EXPECT_NEAR(role.getColor().getX(), 1.0f, 1e-5f);
    EXPECT_FALSE(menu.isFading());
    menu.fadeToColor1(0.0f);
    menu.updateColorFade(0.016f);
    EXPECT_NEAR(role.getColor().getX(), 0.0f, 1e-5f);
    EXPECT_FALSE(menu.isFading());
    menu.hide();
    DIRECTOR_CREDIT_COLOR_1 = savedFirst;
    DIRECTOR_CREDIT_COLOR_2 = savedSecond;
}

// The scroller shows the roll over a game that runs on, and closes once its menu has hidden.
TEST_F(FinalCreditsGL, TheScrollerLetsTheGameRunAndClosesWithItsMenu)
{
    CreditScroller scroller;
    ASSERT_NE(scroller.getMenu(), nullptr);
    EXPECT_TRUE(scroller.letsStateBelowUpdate());
    StateManager& states = StateManager::getInstance();
    states.showPopup(&scroller);
    states.update(0.016f);
    EXPECT_TRUE(scroller.isActive());
    EXPECT_TRUE(scroller.getMenu()->isActive());
    states.update(0.016f);
    SceneStack::getInstance().pushScene(scroller.getScene());
    scroller.getMenu()->hide();
    SceneStack::getInstance().popScene();
    states.update(0.016f);
    states.update(0.016f);
    EXPECT_FALSE(scroller.isActive());
    EXPECT_FALSE(states.isPopupShown(&scroller));
}

} // namespace
