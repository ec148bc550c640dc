/*
 * Tests how MenuStack loads, shows, hides and frees its menus, and how MenuBubble grows. Menus
 * that write their calls into a log make the order of events visible: an action on the stack is
 * followed by one update, and the log is compared with the expected sequence. The bubble test
 * drives the object directly with fixed time steps and checks its scale and its place in the
 * scene.
 */
#include "MenuGLFixture.h"

#include "Menus/Menu.h"
#include "Menus/MenuBubble.h"
#include "Menus/MenuStack.h"

#include "Foundation/Constants.h"

#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using MenuStackGLTest = MenusTest::MenuGL;

// A menu that writes what happens to it into a shared log: "A load", "A show", "A hide", "A update",
// "A reload", "A deleted".
class LoggingMenu : public Menu
{
public:
    // Keeps a reference, so the log must outlive the menu. The tests declare it outside the block
    // that holds the stack.
    LoggingMenu(const std::string& name, std::vector<std::string>& log) : Menu(name), log(log) {}
    // The name can still be read here, because the Menu part is destroyed after this body has run.
    ~LoggingMenu() override { log.push_back(getName() + " deleted"); }
    void load() override
    {
        log.push_back(getName() + " load");
        Menu::load();
    }
    // Logs without calling the base class, unlike load, show and hide, so a reload in these tests
    // reads no layout again.
    void reload() override { log.push_back(getName() + " reload"); }
    void show() override
    {
        log.push_back(getName() + " show");
        Menu::show();
    }
    void hide() override
    {
        log.push_back(getName() + " hide");
        Menu::hide();
    }
    // Leaves out Menu::update, so the log shows when the stack updates a menu without the menu
    // acting on its own.
    void update(float) override { log.push_back(getName() + " update"); }

private:
    std::vector<std::string>& log;
};

using Log = std::vector<std::string>;

TEST_F(MenuStackGLTest, ShowsRequestedMenusAndGoesBackTheWayItCame)
{
    Log log;
    {
        // The inner block destroys the stack while the log is still alive, which lets the
        // deletions be checked afterwards.
        MenuStack stack;
        for (const char* name : {"A", "B", "C"}) {
            stack.addMenu(name, new LoggingMenu(name, log));
        }
        // Menus are loaded as they are added, in that order, and none is shown by it.
        EXPECT_EQ(log, (Log{"A load", "B load", "C load"}));
        EXPECT_TRUE(stack.isEmpty());
        // The steps build on one another, so their order matters. After A, B and C, showing C
        // again adds nothing to the history: the next back goes to B, the one after it to A, and a
        // third stays on A. A back that really changes the menu expects sound 1; one with nowhere
        // to go expects none.
        const struct
        {
            const char* what;
            std::function<void(MenuStack&)> action;
            Log log;
            const char* current;
            std::vector<int32_t> sounds;
        } steps[] = {
            {"show A", [](MenuStack& s) { s.showMenu("A"); }, {"A show"}, "A", {}},
            {"back from the first menu does nothing", [](MenuStack& s) { s.back(); }, {"A update"}, "A", {}},
            {"show B", [](MenuStack& s) { s.showMenu("B"); }, {"A hide", "A update", "B show"}, "B", {}},
            {"show C", [](MenuStack& s) { s.showMenu("C"); }, {"B hide", "B update", "C show"}, "C", {}},
            {"the current menu again: hidden and shown, the history kept",
             [](MenuStack& s) { s.showMenu("C"); },
             {"C hide", "C update", "C show"},
             "C",
             {}},
            {"back", [](MenuStack& s) { s.back(); }, {"C hide", "C update", "B show"}, "B", {1}},
            {"back", [](MenuStack& s) { s.back(); }, {"B hide", "B update", "A show"}, "A", {1}},
            {"a third back is silent", [](MenuStack& s) { s.back(); }, {"A update"}, "A", {}},
            {"reload", [](MenuStack& s) { s.reloadCurrent(); }, {"A reload", "A update"}, "A", {}},
            {"an unknown name hides the current menu and leaves none",
             [](MenuStack& s) { s.showMenu("nosuch"); },
             {"A hide", "A update"},
             "",
             {}},
            {"nothing current: updates do nothing", [](MenuStack& s) { s.back(); }, {}, "", {}},
            {"show B", [](MenuStack& s) { s.showMenu("B"); }, {"B show"}, "B", {}},
            {"hideCurrent leaves the stack empty",
             [](MenuStack& s) { s.hideCurrent(); },
             {"B hide", "B update"},
             "",
             {}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            // Emptied before the action, so the comparison covers this step alone.
            log.clear();
            sounds.clear();
            step.action(stack);
            // One update completes the request. For "show B" the log reads A hide, A update, B
            // show: the outgoing menu gets its update before the new one appears.
            stack.update(0.016f);
            EXPECT_EQ(log, step.log);
            EXPECT_EQ(sounds, step.sounds);
            Menu* current = stack.getCurrentMenu();
            // No current menu is compared as an empty name, matching the "" in the table.
            EXPECT_EQ(current != nullptr ? current->getName() : std::string(), step.current);
            EXPECT_EQ(stack.isEmpty(), current == nullptr);
        }
        EXPECT_EQ(stack.getMenu("nosuch"), nullptr);
        log.clear();
    }
    // Every menu once; the empty entry left by the unknown name is skipped.
    std::sort(log.begin(), log.end());
    // Sorted first, so the check does not depend on the order in which the stack deletes its
    // menus.
    EXPECT_EQ(log, (Log{"A deleted", "B deleted", "C deleted"}));
}

TEST_F(MenuStackGLTest, ARegisteredNameKeepsItsFirstMenuAndEachIsFreedOnce)
{
    Log log;
    {
        MenuStack stack;
        auto* first = new LoggingMenu("A", log);
        stack.addMenu("A", first);
        // The name is taken, so the stack deletes this menu at once without loading it. Its own
        // name differs from the key, which lets the log tell the two apart.
        stack.addMenu("A", new LoggingMenu("A2", log));
        EXPECT_EQ(stack.getMenu("A"), first);
        EXPECT_EQ(log, (Log{"A load", "A2 deleted"}));
        log.clear();
    }
    EXPECT_EQ(log, (Log{"A deleted"}));
}

TEST_F(MenuStackGLTest, ABubbleGrowsPastTheFallScaleOnTimeAndIgnoresUpdatesWhileHidden)
{
    MenuBubble bubble(0);
    ASSERT_NE(bubble.getRootNode(), nullptr);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(bubble.getRootNode()->getParent(), nullptr);
    EXPECT_EQ(bubble.getScale(), MENU_BUBBLE_SCALE_OPAQUE);

    // Growth requested while hidden has no effect, even over a full second.
    bubble.startGrowing();
    bubble.update(1.0f);
    EXPECT_EQ(bubble.getScale(), MENU_BUBBLE_SCALE_OPAQUE);

    bubble.show(Vector2(0.3f, -0.2f));
    EXPECT_FALSE(bubble.isGrowing());
    EXPECT_EQ(bubble.getRootNode()->getParent(), static_cast<Ruviv::PNode*>(scene->getRootNode()));
    EXPECT_EQ(bubble.getPosition().getX(), 0.3f);
    // The y passed to show is negated in getPosition, while the node's own matrix keeps it: -0.2
    // reads back as 0.2 here and as -0.2 from the node.
    EXPECT_EQ(bubble.getPosition().getY(), 0.2f);
    EXPECT_EQ(bubble.getRootNode()->getLocalMatrix().getTranslation().getY(), -0.2f);
    EXPECT_EQ(bubble.getPosition().getZ(), MENU_Z_MENU_BUBBLE);
    bubble.setTransparent();
    EXPECT_EQ(bubble.getScale(), MENU_BUBBLE_SCALE_TRANSPARANT);
    bubble.setOpaque();
    bubble.startGrowing();
    const float dt = 1.0f / 60.0f;
    int32_t frames = 0;
    // The frame limit ends the loop if the bubble fails to grow. The threshold at 0.2847 s is
    // 17.08 frames of 1/60 s, so it is first seen after frame 18, at 0.3 s. That is 0.0153 s late,
    // within the tolerance of one frame.
    while (!bubble.hasReachedFallScale() && frames < 1000) {
        bubble.update(dt);
        ++frames;
    }
    // ln(2.5) / ln(25) s from the opaque scale.
    EXPECT_NEAR(static_cast<float>(frames) * dt, 0.2847f, dt);

    bubble.hide();
    EXPECT_FALSE(bubble.isGrowing());
    EXPECT_EQ(bubble.getRootNode()->getParent(), nullptr);
    const float hiddenScale = bubble.getScale();
    bubble.startGrowing();
    bubble.update(1.0f);
    EXPECT_EQ(bubble.getScale(), hiddenScale);

    // A second second of growth multiplies the scale by MENU_BUBBLE_GROW_SPEED.
    bubble.show(Vector2(0.0f, 0.0f));
    // The expected value starts from the opaque scale, so the growth before the hide must not
    // carry over into this showing.
    bubble.startGrowing();
    bubble.update(1.0f);
    EXPECT_NEAR(bubble.getScale(), MENU_BUBBLE_SCALE_OPAQUE * MENU_BUBBLE_GROW_SPEED, 1e-4f);
}

} // namespace
