/*
 * Runs the pause popup and its menu over a game state and checks what they do to the game, the
 * level's palettes, the volume sliders and toggles, the server and the offered items. A test opens
 * the popup with pause, which lets the state machine update once, and then either sends input
 * through frame or calls the menu directly. A menu that was closed leaves the machine in its next
 * update, so closing is followed by an update before the result is checked. The state machine,
 * network mode, client and event mode are shared by the process, so whatever a test changes there
 * has to be put back.
 */
#include "Menus/FancyPauseMenu.h"
#include "Menus/PausePopup.h"
#include "Menus/Widget.h"

#include "core/PDatabase.h"
#include "scene/PNode.h"

#include "Client/Client.h"
#include "Client/PaletteManager.h"
#include "Foundation/Constants.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Application/EventModeHelper.h"
#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Presentation/SceneStack.h"

#include "MenuGLFixture.h"
#include "../Application/AppTestSupport.h"
#include "../Application/GameStateDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MenusTest::menuInput;

// A state that counts its updates.
class CountingState final : public State
{
public:
    void update(float) override { ++updates; }
    int updates = 0;
};

// The server's queue: the types of the messages queued.
class RecordingServer final : public ServerServices
{
public:
    void startUp() override {}
    // The queue takes over the message: its type is noted first, since the message is deleted here
    // and cannot be looked at later.
    void queueMessage(NetworkMessage* message) override
    {
        types.push_back(static_cast<int32_t>(message->getType()));
        delete message;
    }
    std::vector<int32_t> types;
};

// The pause popup over a counting game state, its menu shown; the menu's frames run with the input
// records and the pointer the test gives.
class PauseMenuGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        popup = std::make_unique<PausePopup>();
        // The popup keeps ownership of its menu, so this pointer is good only until the popup is
        // reset.
        menu = popup->getMenu();
        ASSERT_NE(menu, nullptr);
        StateManager& states = StateManager::getInstance();
        // The machine is given the addresses of objects the fixture owns, which therefore have to
        // outlast it; TearDown follows that order.
        states.registerState(kGameStateId, &game);
        states.registerState(kPausePopupId, popup.get());
        enterState(kGameStateId);
    }

    void TearDown() override
    {
        // The mode belongs to a singleton, so an online test would otherwise leave the following
        // ones online.
        NetworkManager::getInstance().setMode(0);
        // The machine goes with the popups it still holds.
        ApplicationTest::resetSingleton<StateManager>();
        // The popup goes after the machine that was given its address and before the base class
        // takes down what the popup was built on.
        popup.reset();
        MenuGL::TearDown();
    }

    void pause()
    {
        StateManager& states = StateManager::getInstance();
        states.showPopup(popup.get());
        // Showing the popup is followed by one update, after which the tests count on it being
        // open.
        states.update(0.016f);
    }

    // One frame of the menu's widgets, under the popup's scene.
    void frame(const std::string& input)
    {
        // The scene is pushed for the length of the frame and popped at its end, so the stack is
        // left as it was found.
        SceneStack::getInstance().pushScene(popup->getScene());
        const PlayerInputState now = menuInput(input);
        menu->applyInput(now, before, 0.016f);
        menu->updateWidgets(now, before, mouse, 0.016f);
        // This frame's input becomes the previous one of the next frame. The menu gets both
        // records, which lets it tell a new press from a held button: two frames of "left" are one
        // press for a toggle.
        before = now;
        SceneStack::getInstance().popScene();
    }

    // A name that is not in the map throws from at and fails the test, so the reference returned
    // is to a real widget.
    Widget& widget(const std::string& name) { return *menu->getWidgets().at(name); }

    CountingState game;
    std::unique_ptr<PausePopup> popup;
    FancyPauseMenu* menu = nullptr;
    // Starts without input and lasts through one test, so the first frame of a test sees its
    // buttons as newly pressed.
    PlayerInputState before;
};

TEST_F(PauseMenuGL, OfflineTheGameBelowStandsStillAndOnlineItRunsOn)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        NetworkManager::getInstance().setMode(mode);
        pause();
        // Cleared after pausing, since the update that opens the popup may itself have reached the
        // game state. Two updates follow, so the count is 2 online and 0 offline.
        game.updates = 0;
        StateManager& states = StateManager::getInstance();
        EXPECT_TRUE(states.isPopupShown(popup.get()));
        states.update(0.016f);
        states.update(0.016f);
        EXPECT_EQ(game.updates, mode == 1 ? 2 : 0);
        // "backtogame" hides the menu: the popup leaves in the next update.
        SceneStack::getInstance().pushScene(popup->getScene());
        menu->onItemActivated(menu->getItems().front());
        SceneStack::getInstance().popScene();
        states.update(0.016f);
        EXPECT_FALSE(states.isPopupShown(popup.get()));
    }
}

// The menu dims the level's palettes and puts them back when it hides, also in a level without colour
// shifts, which would otherwise keep the pause palette; pausing twice still restores the level's.
TEST_F(PauseMenuGL, TheLevelsPalettesComeBackWhenTheMenuHides)
{
    // One database for each draw order, with the ids in that order, is what the client is set up
    // with.
    std::vector<uint32_t> layers;
    for (int32_t i = 0; i < DRAW_ORDER_COUNT; ++i) {
        uint32_t id = 0;
        const std::string name = "pausePalettes" + std::to_string(i);
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        layers.push_back(id);
    }
    Client& client = Client::getInstance();
    client.init(layers, 1, nullptr);
    PaletteManager* palettes = client.getPaletteManager();
    ASSERT_NE(palettes, nullptr);
    // The two names differ from each other and from the pause palette, and the transition lies
    // between 0 and 1, so each of the three values shows by itself whether it was restored.
    palettes->setPalettes("color-base", "color-night", 0.25f);
    // The second round would fail if the first had left the pause palettes behind, or if stale
    // ones were kept as the level's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pause();
        EXPECT_EQ(palettes->getPalettes().first, "pausemenu");
        EXPECT_EQ(palettes->getPalettes().second, "pausemenu");
        SceneStack::getInstance().pushScene(popup->getScene());
        menu->onItemActivated(menu->getItems().front());
        SceneStack::getInstance().popScene();
        StateManager::getInstance().update(0.016f);
        EXPECT_EQ(palettes->getPalettes().first, "color-base");
        EXPECT_EQ(palettes->getPalettes().second, "color-night");
        EXPECT_FLOAT_EQ(palettes->getPalettes().transition, 0.25f);
    }
    // The client is a singleton and was given this test's layers, so it is shut down before the
    // next test.
    client.shutdown();
}

// Shown again while open, the popup is not entered a second time: the selection stays and one
// "backtogame" closes it.
TEST_F(PauseMenuGL, ASecondShowWhileOpenKeepsTheMenuAsItIs)
{
    pause();
    // An item other than the first is selected, so that entering the menu again and resetting its
    // selection would show.
    menu->selectItemByTag("soundvolume");
    StateManager& states = StateManager::getInstance();
    states.showPopup(popup.get());
    states.update(0.016f);
    EXPECT_TRUE(states.isPopupShown(popup.get()));
    EXPECT_EQ(menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())].tag, "soundvolume");
    SceneStack::getInstance().pushScene(popup->getScene());
    // Activated once: had the second show added another entry, the popup would still be up after
    // the update.
    menu->onItemActivated(menu->getItems().front());
    SceneStack::getInstance().popScene();
    states.update(0.016f);
    EXPECT_FALSE(states.isPopupShown(popup.get()));
}

TEST_F(PauseMenuGL, AnItemOfTheLayoutOperatesTheWidgetOfItsName)
{
    std::vector<std::string> names;
    for (const auto& [name, widget] : menu->getWidgets()) {
        names.push_back(name);
    }
    // The names are compared in sorted order, as the widget map gives them, so a new widget has to
    // be added here at its alphabetical place.
    EXPECT_EQ(names, (std::vector<std::string>{"musicvolume", "rumbletoggle", "soundvolume", "voicechattoggle"}));
    pause();
    menu->selectItemByTag("musicvolume");
    EXPECT_EQ(menu->getSelectedWidget(), &widget("musicvolume"));
    EXPECT_TRUE(widget("musicvolume").isHighlighted());
    EXPECT_FALSE(widget("soundvolume").isHighlighted());
    // Offline, with no room waiting for a second player, voice chat is not offered.
    bool voiceSelectable = true;
    for (const MenuItem& item : menu->getItems()) {
        if (item.tag == "voicechattoggle") {
            voiceSelectable = item.selectable;
        }
    }
    EXPECT_FALSE(voiceSelectable);
    // Without a parent the widget's node is not part of the scene, so the toggle is not drawn
    // either.
    EXPECT_EQ(widget("voicechattoggle").getRootNode()->getParent(), nullptr);
}

TEST_F(PauseMenuGL, ASliderHeldRightClimbsOneStepAnUpdateToItsTop)
{
    pause();
    menu->selectItemByTag("soundvolume");
    Widget& slider = widget("soundvolume");
    slider.setValue(0.0f);
    // A held button moves the slider by 1 in every frame, unlike a toggle. Step 100 reaches the
    // top and step 101 checks that the value stays there.
    for (int step = 1; step <= 101; ++step) {
        frame("right");
        ASSERT_EQ(slider.getValue(), static_cast<float>(std::min(step, 100))) << step;
    }
    // The stick has a dead zone that ends between 0.4 and 0.6: the first push does nothing, the
    // second takes one step down to 99.
    frame("axis 0 -0.4");
    EXPECT_EQ(slider.getValue(), 100.0f);
    frame("axis 0 -0.6");
    EXPECT_EQ(slider.getValue(), 99.0f);
}

TEST_F(PauseMenuGL, ATwoOptionToggleStopsAtItsEndsAndSoundsOnlyWhenItMoves)
{
    pause();
    menu->selectItemByTag("rumbletoggle");
    Widget& toggle = widget("rumbletoggle");
    toggle.setValue(1.0f);
    // A frame without input leaves no button held over, and clearing the sounds afterwards makes
    // the list count just the presses that follow.
    frame("");
    sounds.clear();
    // The toggle is already at its last option, so this press changes nothing and must stay
    // silent.
    frame("right");
    EXPECT_EQ(toggle.getValue(), 1.0f);
    EXPECT_TRUE(sounds.empty());
    frame("");
    frame("left");
    EXPECT_EQ(toggle.getValue(), 0.0f);
    EXPECT_EQ(sounds, (std::vector<int32_t>{1}));
    // Held, it does not step again.
    frame("left");
    // Changing direction without a released frame in between still counts as a new press.
    frame("right");
    EXPECT_EQ(toggle.getValue(), 1.0f);
}

TEST_F(PauseMenuGL, ADragGoesOnOutsideTheSliderAndGrabsNoSecondOne)
{
    pause();
    Widget& music = widget("musicvolume");
    Widget& sound = widget("soundvolume");
    const Vector2 at = music.getPosition();
    // A widget's position is its centre, so half the width is taken off to find the left end. A
    // pointer at a quarter of the width then stands for 25 on the scale of 0 to 100, give or take
    // 1.
    const float left = at.x - music.getWidth() / 2.0f;
    pointAt(left + music.getWidth() * 0.25f, at.y, true);
    frame("");
    EXPECT_EQ(menu->getDraggedSlider(), &music);
    EXPECT_NEAR(music.getValue(), 25.0f, 1.0f);
    // Grabbing a slider with the pointer also selects its item.
    EXPECT_EQ(menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())].tag, "musicvolume");
    // Far below the box, over the other slider: the drag holds on to the first.
    pointAt(left + music.getWidth() * 0.75f, sound.getPosition().y, true);
    frame("");
    EXPECT_NEAR(music.getValue(), 75.0f, 1.0f);
    // The other slider keeps the 100 it started with although the pointer is pressed at its
    // height.
    EXPECT_EQ(sound.getValue(), 100.0f);
    // The button is let go while the pointer is still there, so the drag has to end without
    // passing to that slider.
    pointAt(left + music.getWidth() * 0.75f, sound.getPosition().y, false);
    frame("");
    EXPECT_EQ(menu->getDraggedSlider(), nullptr);
}

TEST_F(PauseMenuGL, YesToTheQuestionsGoesBackToTheLimboOrToTheMenus)
{
    RecordingServer server;
    // The server lives on this test's stack, so the pointer is taken back below before it goes out
    // of scope.
    setServerServices(&server);
    pause();
    menu->selectItemByTag("soundvolume");
    // No leaves the menu open with its selection as it was; the same question answered with yes
    // closes it.
    menu->onNo("restartlimbo");
    EXPECT_TRUE(menu->isActive());
    EXPECT_EQ(menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())].tag, "soundvolume");
    menu->onYes("restartlimbo");
    EXPECT_FALSE(menu->isActive());
    // Comparing the whole list also shows that the earlier no sent nothing and that yes sent one
    // message.
    EXPECT_EQ(server.types, (std::vector<int32_t>{static_cast<int32_t>(MessageType::BackToLimbo)}));
    setServerServices(nullptr);

    StateManager& states = StateManager::getInstance();
    // Lets the closed popup leave the machine, so that pausing again opens it afresh.
    states.update(0.016f);
    pause();
    menu->onYes("exitmainmenu");
    states.update(0.016f);
    states.update(0.016f);
    EXPECT_EQ(states.getCurrentStateId(), kMenuStateId);
}

// Over a real in-game state: the playground keeps the game below running and has no limbo to
// restart, and event mode keeps the players from leaving to the menus.
TEST_F(PauseMenuGL, ThePlaygroundAndEventModeTakeAwayTheItemsTheyForbid)
{
    struct Case
    {
        const char* name;
        // Both kinds load the same level file below, so any difference between the cases comes
        // from the start kind or event mode and not from the level's name.
        int32_t startKind;
        bool eventMode;
        bool belowRuns;
        bool restartOffered;
        bool exitOffered;
    };
    const Case cases[] = {
        {"a level from the menu", kStartFromMenu, false, false, true, true},
        {"the playground", kStartPlayground, false, true, false, true},
        {"event mode", kStartFromMenu, true, false, true, false},
    };
    // Forbidden items stay in the list and merely stop being selectable. A tag that is not found
    // is reported with ADD_FAILURE, because the fatal assertions cannot be used in a function that
    // returns a value.
    auto offered = [this](const std::string& tag) {
        for (const MenuItem& item : menu->getItems()) {
            if (item.tag == tag) {
                return item.selectable;
            }
        }
        ADD_FAILURE() << "no item " << tag;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Declared before the level so that the doubles are destroyed after it.
            GameStateTest::Doubles doubles;
            // The menu plays the level's music on while it is open; this level has none to play.
            doubles.level.levelPresent = false;
            GameState level({});
            level.setLevel("chunks/w0_playground.tmx", c.startKind);
            // An update of zero length lets the state take up the level it was given; the start
            // kind is checked before anything relies on it.
            level.update(0.0f);
            ASSERT_EQ(level.getStartKind(), c.startKind);
            if (c.eventMode) {
                // Event mode is switched on by answering its question with yes, before the menu
                // opens and works out its items.
                EventModeHelper::getInstance().onYes("eventmode");
            }
            StateManager& states = StateManager::getInstance();
            // Takes the place of the counting state under the same id, so the popup finds a real
            // game state below it.
            states.registerState(kGameStateId, &level);
            states.registerState(kPausePopupId, popup.get());
            (void)states.changeState(kGameStateId);
            states.update(0.0f);
            pause();
            ASSERT_TRUE(states.isPopupShown(popup.get()));
            EXPECT_EQ(popup->letsStateBelowUpdate(), c.belowRuns);
            EXPECT_EQ(offered("restartlimbo"), c.restartOffered);
            EXPECT_EQ(offered("exitmainmenu"), c.exitOffered);
            // The popup has to leave while the level and its doubles still exist, as both end with
            // this block.
            menu->hide();
            states.update(0.016f);
        }
        // Drops the singleton with its event mode, so the setting does not reach a later case or
        // test.
        ApplicationTest::resetSingleton<EventModeHelper>();
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            // The player slots are shared by the process too, so each is reset after the case.
            InputManager::getInstance().resetPlayer(slot);
        }
    }
}

} // namespace
