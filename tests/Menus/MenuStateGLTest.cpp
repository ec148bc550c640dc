#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"

#include "Menus/FancyPlayMenu.h"
#include "Menus/MainMenu.h"
#include "Menus/Menu.h"
#include "Menus/MenuBubble.h"
#include "Menus/MenuDude.h"
#include "Menus/MenuStack.h"
#include "Menus/MenuState.h"
#include "Menus/MenuTreeBackground.h"

#include "Play/GameState.h"

#include "Saves/LevelList.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/ProfileManager.h"

#include "framework/PApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Counts the uploads of the local player's entry.
class RecordingLeaderboards final : public LeaderboardManager
{
public:
    // Holds a reference to the test's counter, which must outlive this object.
    explicit RecordingLeaderboards(int& uploads) : uploads(uploads) {}
    void uploadScore() override { ++uploads; }
    // Does nothing, so the callback is not called and no entries arrive.
    void requestEntries(LeaderboardCallback*, int, int) override {}
    bool isBusy() const override { return false; }

private:
    int& uploads;
};

// The front end over the menu tests' root with the shipped layouts and level list, a 16:9 display
// whose application records a quit request, and the in-game state recording the level asked for.
class MenuStateGLTest : public MenusTest::MenuGL
{
protected:
    // The base set-up runs first, then the files are copied into the test root. Existing copies
    // are overwritten, so a root that already holds them causes no error.
    void SetUp() override
    {
        MenuGL::SetUp();
        const std::filesystem::path root = MenusTest::getRootFolder();
        const std::filesystem::path staged(PIMLOX_STAGED_ROOT);
        const auto options = std::filesystem::copy_options::overwrite_existing;
        for (const char* layout : {"mainmenu.xml", "playmenu.xml", "menutrees.xml", "fancyplaymenu.xml"}) {
            std::filesystem::copy_file(staged / "content/menus" / layout, root / "content/menus" / layout,
                                       options);
        }
        std::filesystem::create_directories(root / "content/levels");
        for (const char* name : {"level_list.txt", "w1_1.txt", "w1_2.txt", "s_1.txt"}) {
            std::filesystem::copy_file(staged / "content/levels" / name, root / "content/levels" / name,
                                       options);
        }
        // The list is read once, by whichever test first asked for it, perhaps before this root held
        // it: read again, as the application's set-up does once the root is known.
        LevelList::getInstance().reload();
        StateManager::getInstance().registerState(kGameStateId, &game);
        // A starting request that no tested start produces: level w1_2.txt with kind 3. A start
        // asks for w1_1.txt with kind 1, so the loops below can wait for the kind to leave 3.
        game.setLevel("w1_2.txt", 3);
    }

    void TearDown() override
    {
        // The game is a member of this fixture and is about to be destroyed, so the shared manager
        // is given another state in its place.
        StateManager::getInstance().registerState(kGameStateId, &MenusTest::otherState());
        // The application is shared between tests; a quit request left set would be seen by the
        // next one.
        display.requestQuit(false);
        MenuGL::TearDown();
    }

    // Gives an empty name when no menu is current. The state must have been entered, since
    // getMenuStack returns null after leave.
    static std::string currentMenuOf(const MenuState& state)
    {
        const Menu* menu = state.getMenuStack()->getCurrentMenu();
        return menu != nullptr ? menu->getName() : "";
    }

    Ruviv::PApplication& display = MenusTest::getApplication();
    // Must stay below display: members are initialised in declaration order, and this takes
    // display's address.
    GameContext context{&display, 0, nullptr, "file:" + MenusTest::getRootFolder()};
    GameState game{std::vector<uint32_t>{}};
};

// The order counts, because the menu table is compared with this list entry by entry.
constexpr const char* kTopMenus[] = {"mainmenu", "creditsmenu",   "leaderboardsmenu",
                                     "playmenu", "fancyplaymenu", "settingsmenu"};

TEST_F(MenuStateGLTest, EnteringAgainReusesTheLayerDatabasesAndLeavingFreesWhatEnteringMade)
{
    MenuState state;
    state.enter();
    // A copy, so the identifiers can still be compared after the state has been left and entered
    // again.
    const std::vector<uint32_t> databases = state.getDatabases();
    ASSERT_EQ(databases.size(), 3u);
    EXPECT_EQ(state.getScenes().size(), 3u);
    EXPECT_EQ(state.getCharacters().size(), 2u);
    EXPECT_EQ(state.getCharacters()[0]->getPlayerIndex(), 0);
    EXPECT_EQ(state.getCharacters()[1]->getPlayerIndex(), 1);
    EXPECT_EQ(state.getBubbles().size(), 2u);
    EXPECT_EQ(state.getTreeBackground()->getTrees().size(), 5u);
    for (const char* name : kTopMenus) {
        EXPECT_NE(state.getMenu(name), nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<MainMenu*>(state.getMenu("mainmenu")), nullptr);
    EXPECT_TRUE(state.mayCharactersEnter());
    EXPECT_FALSE(state.isStartingGame());
    // The first menu is checked after an update, which carries out the request to show it.
    state.update(0.016f);
    EXPECT_EQ(currentMenuOf(state), "mainmenu");
    state.leave();
    EXPECT_EQ(state.getMenuStack(), nullptr);
    EXPECT_TRUE(state.getScenes().empty());
    EXPECT_TRUE(state.getCharacters().empty());
    EXPECT_TRUE(state.getBubbles().empty());
    EXPECT_EQ(state.getTreeBackground(), nullptr);

    state.enter();
    // The same identifiers in the same order: the databases survive leave, while scenes,
    // characters, bubbles and trees are made anew.
    EXPECT_EQ(state.getDatabases(), databases);
    EXPECT_EQ(state.getScenes().size(), 3u);
    EXPECT_EQ(state.getTreeBackground()->getTrees().size(), 5u);
    state.leave();
}

TEST_F(MenuStateGLTest, TheFirstMenuIsTheConfiguredOneOrTheMainMenuWhenThatIsUnknown)
{
    // The setting is global, so it is saved here and put back at the end for the tests that
    // follow.
    const std::string configured = DEBUGGING_FIRST_MENU;
    const struct
    {
        const char* first;
        const char* shown;
    } cases[] = {
        {"mainmenu", "mainmenu"}, {"playmenu", "playmenu"}, {"nosuchmenu", "mainmenu"}, {"", "mainmenu"}};
    for (const auto& c : cases) {
        // Set before enter, with a new MenuState for each case, so no menu history carries over.
        // Both an unknown name and an empty one lead to the main menu.
        DEBUGGING_FIRST_MENU = c.first;
        MenuState state;
        state.enter();
        state.update(0.016f);
        EXPECT_EQ(currentMenuOf(state), c.shown) << c.first;
        // Back from the first menu has no menu to return to.
        state.back();
        state.update(0.016f);
        EXPECT_EQ(currentMenuOf(state), c.shown) << c.first;
        state.leave();
    }
    DEBUGGING_FIRST_MENU = configured;
}

TEST_F(MenuStateGLTest, NarrowDisplaysGetTheCompactLayouts)
{
    // The limit lies between 1.501 and 1.502, a little above 3:2, so a ratio rounded slightly
    // above 1.5 still counts as narrow. 4:3 (1.333) gets the compact layout and 16:9 (1.778) does
    // not.
    const struct
    {
        float aspect;
        bool small;
    } cases[] = {{1.333f, true}, {1.5f, true}, {1.501f, true}, {1.502f, false}, {1.778f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(MenuState::wantsSmallLayout(c.aspect), c.small) << c.aspect;
    }
    std::vector<std::string> names;
    for (const MenuState::MenuEntry& entry : MenuState::getMenuTable()) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kTopMenus), std::end(kTopMenus)));
}

TEST_F(MenuStateGLTest, TheGameStartsOnceBubbleZeroHasGrownAndPimHasFallenOut)
{
    MenuState state;
    state.enter();
    state.update(0.016f);
    // Bubbles and characters get the same places, so both characters start inside their bubbles.
    state.showBubble(0, Vector2(-0.8f, 0.0f));
    state.showBubble(1, Vector2(0.8f, 0.0f));
    state.placeCharacters(Vector2(-0.8f, 0.0f), Vector2(0.8f, 0.0f));
    state.startGameSequence();
    // The flag is set at once, while the menu disappears with the next update.
    EXPECT_TRUE(state.isStartingGame());
    state.update(0.016f);
    EXPECT_EQ(state.getMenuStack()->getCurrentMenu(), nullptr);

    bool fallSeen = false;
    // Ends when the start replaces the seeded kind 3, or after 5000 frames (80 s of game time) if
    // it does not come.
    for (int frame = 0; frame < 5000 && game.getRequestedKind() == 3; ++frame) {
        state.update(0.016f);
        // The bubbles grow before the start step looks at bubble 0, and the characters move before it
        // looks at Pim: both take effect in the same update.
        fallSeen = fallSeen || state.getBubbles()[0]->hasReachedFallScale();
        for (const MenuDude* character : state.getCharacters()) {
            EXPECT_EQ(character->isFalling(), fallSeen);
        }
        // Compared in both directions on each frame: the request may come neither before Pim is
        // out nor a frame later.
        EXPECT_EQ(game.getRequestedKind() == 1, state.getCharacters()[0]->hasFallenOut()) << frame;
    }
    EXPECT_TRUE(fallSeen);
    // The level comes from the start step, since the fixture had put w1_2.txt there.
    EXPECT_EQ(game.getRequestedLevel(), "w1_1.txt");
    EXPECT_EQ(game.getRequestedKind(), 1);
    EXPECT_FALSE(game.getPlayMenuFlag());
    state.leave();
}

// The play set-up inside the front end with no pads: both players on the keyboards float in their
// bubbles seen through, and "start" hands the game over to the menu state's start, which starts the
// furthest level.
TEST_F(MenuStateGLTest, ThePlaySetUpFloatsBothPlayersInTheirBubblesAndStartsTheGameThroughTheStartStep)
{
    ProfileManager::getInstance().initialise();
    MenuState state;
    StateManager::getInstance().registerState(kMenuStateId, &state);
    state.enter();
    state.showMenu("fancyplaymenu");
    auto* setUp = dynamic_cast<FancyPlayMenu*>(state.getMenu("fancyplaymenu"));
    ASSERT_NE(setUp, nullptr);
    // Lets the requested menu appear and both players settle before the checks.
    for (int frame = 0; frame < 3; ++frame) {
        state.update(0.016f);
    }
    ASSERT_EQ(currentMenuOf(state), "fancyplaymenu");
    for (const MenuBubble* bubble : state.getBubbles()) {
        EXPECT_TRUE(bubble->isVisible());
        EXPECT_FLOAT_EQ(bubble->getScale(), MENU_BUBBLE_SCALE_TRANSPARANT) << "both players are confirmed";
    }
    ASSERT_TRUE(setUp->isStartEnabled());
    // The tag alone tells the menu which action is meant, so the rest of the item keeps its
    // defaults.
    MenuItem start;
    start.tag = "start";
    setUp->onItemActivated(start);
    // Raised on purpose, so the false checked below can only come from the start clearing it.
    game.setPlayMenuFlag(true);
    for (int frame = 0; frame < 5000 && game.getRequestedKind() == 3; ++frame) {
        state.update(0.016f);
    }
    EXPECT_TRUE(state.isStartingGame());
    EXPECT_EQ(game.getRequestedLevel(), "w1_1.txt");
    EXPECT_EQ(game.getRequestedKind(), 1);
    EXPECT_FALSE(game.getPlayMenuFlag());
    EXPECT_TRUE(setUp->getControllers().empty()) << "hidden by the start";
    state.leave();
    StateManager::getInstance().registerState(kMenuStateId, &MenusTest::menuHost());
}

TEST_F(MenuStateGLTest, SwappingExchangesPlacesTargetsAndCentres)
{
    MenuState state;
    state.enter();
    // Sets position, float target and float centre of each character to the same point.
    state.placeCharacters(Vector2(-0.5f, 0.2f), Vector2(0.5f, -0.2f));
    MenuDude& pim = *state.getCharacters()[0];
    MenuDude& lox = *state.getCharacters()[1];
    // Moves Pim's target away from his position and centre, so the swap can be seen to exchange
    // the three separately. Lox ends with target (-0.4, 0.1) but centre (-0.5, 0.2).
    pim.setFloatTarget(Vector2(-0.4f, 0.1f));
    state.swapCharacters();
    EXPECT_EQ(pim.getPosition(), Vector2(0.5f, -0.2f));
    EXPECT_EQ(lox.getPosition(), Vector2(-0.5f, 0.2f));
    EXPECT_EQ(pim.getFloatTarget(), Vector2(0.5f, -0.2f));
    EXPECT_EQ(lox.getFloatTarget(), Vector2(-0.4f, 0.1f));
    EXPECT_EQ(pim.getFloatCentre(), Vector2(0.5f, -0.2f));
    EXPECT_EQ(lox.getFloatCentre(), Vector2(-0.5f, 0.2f));
    // Ends the float for the characters and hides the bubbles, leaving Pim in the landing state.
    state.endFloating();
    EXPECT_EQ(pim.getState(), MenuDude::kLanding);
    EXPECT_FALSE(state.getBubbles()[0]->isVisible());
    state.stopCharacters();
    EXPECT_FALSE(state.mayCharactersEnter());
    state.letCharactersEnter();
    EXPECT_TRUE(state.mayCharactersEnter());
    state.leave();
}

TEST_F(MenuStateGLTest, IdleCharactersComeInFromCornersNoCharacterHolds)
{
    MenuState state;
    state.enter();
    // Repeated so that many different pairs of corners are tried.
    for (int round = 0; round < 20; ++round) {
        // Noted before the characters walk away, because the next update may already give them new
        // corners.
        std::vector<int32_t> before;
        for (const MenuDude* character : state.getCharacters()) {
            before.push_back(character->getCorner());
        }
        for (MenuDude* character : state.getCharacters()) {
            character->walkAway();
        }
        state.update(0.016f);
        const MenuDude& pim = *state.getCharacters()[0];
        const MenuDude& lox = *state.getCharacters()[1];
        // Rounds in which either character is not waiting after the update are passed over without
        // a check.
        if (pim.getState() == MenuDude::kWaiting && lox.getState() == MenuDude::kWaiting) {
            EXPECT_NE(pim.getCorner(), before[0]);
            EXPECT_NE(pim.getCorner(), before[1]);
            EXPECT_NE(lox.getCorner(), pim.getCorner());
            // Lox may take the corner Pim has just left, so before[0] is not ruled out here.
            EXPECT_NE(lox.getCorner(), before[1]);
        }
    }
    state.leave();
}

// The main menu through the menu state's stand-in, which records what it is asked to show.
TEST_F(MenuStateGLTest, MainMenuButtonsOpenTheirMenusAndQuitAsksForAnOrderlyEnd)
{
    int uploads = 0;
    // The recorder refers to uploads, so it is destroyed at the end of the test, after the stack
    // and before the counter goes.
    LeaderboardManager::setInstance(new RecordingLeaderboards(uploads));
    {
        MenuStack stack;
        stack.addMenu("mainmenu", new MainMenu());
        // A second main menu, to show that changing between two instances does not send the score
        // again.
        stack.addMenu("again", new MainMenu());
        MenuItem item;
        for (const char* tag :
             {"play", "fancyplay", "credits", "leaderboards", "settings", "gotoMenuplaymenu"}) {
            // The last tag carries its target in its name: "gotoMenu" followed by "playmenu" opens
            // playmenu, as "play" does.
            item.tag = tag;
            stack.getMenu("mainmenu")->onItemActivated(item);
        }
        EXPECT_EQ(MenusTest::menuHost().calls,
                  (std::vector<std::string>{"show playmenu", "show fancyplaymenu", "show creditsmenu",
                                            "show leaderboardsmenu", "show settingsmenu", "show playmenu"}));
        EXPECT_FALSE(display.isQuitRequested());
        item.tag = "quit";
        stack.getMenu("mainmenu")->onItemActivated(item);
        EXPECT_TRUE(display.isQuitRequested());

        // Nothing is sent before the main menu is shown, and at most once for the whole run (once
        // in a run of this test alone; earlier main menus of a longer run may have sent it).
        stack.getMenu("mainmenu")->update(0.016f);
        EXPECT_EQ(uploads, 0);
        for (const char* name : {"mainmenu", "again", "mainmenu"}) {
            stack.showMenu(name);
            for (int frame = 0; frame < 3; ++frame) {
                stack.update(0.016f);
            }
        }
        EXPECT_LE(uploads, 1);
    }
    LeaderboardManager::destroyInstance();
}

TEST_F(MenuStateGLTest, TheSoakSwitchesPassTheMainMenuStraightToThePlayModeMenu)
{
    // Used without a stack and without being shown, since update alone reads the switches.
    MainMenu menu;
    DEBUGGING_CONTINUOUS_RESTART = true;
    DEBUGGING_SOAK_TEST = true;
    // Overrides the two switches above, so the first update asks for nothing. Once it is false,
    // the next update asks for the play menu without any button.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    menu.update(0.016f);
    EXPECT_TRUE(MenusTest::menuHost().calls.empty());
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    menu.update(0.016f);
    EXPECT_EQ(MenusTest::menuHost().calls, std::vector<std::string>{"show playmenu"});
    // The switches are global, so both are turned off again and the overall disable is turned back
    // on.
    DEBUGGING_CONTINUOUS_RESTART = false;
    DEBUGGING_SOAK_TEST = false;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
}

} // namespace
