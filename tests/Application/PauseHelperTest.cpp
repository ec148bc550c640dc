/*
 * Checks when the pause popup opens and which slot gets control of it. There are three ways in: a
 * held pause button polled through the input manager, a platform event, and loss of focus in the
 * in-game state. The results are read from the shared state and input managers, so the fixture
 * registers its popups and game state there and releases control before and after a test. Between
 * cases closePause makes the popup ready to open again.
 */
#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/PauseHelper.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"

#include "Menus/ScreenFader.h"

#include "../Foundation/EngineFilesFixture.h"
#include "GameStateDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// A device whose pause button the test holds.
class PauseButton final : public InputDevice
{
public:
    PauseButton() : InputDevice(KeyboardKind) {}
    PlayerInputState poll() override
    {
        PlayerInputState state;
        state.pause = held ? 1 : 0;
        return state;
    }

    bool held = false;
};

// The engine runs: the in-game state's screen fader is made of its objects.
class PauseHelperTest : public FoundationTest::EngineFilesTest
{
protected:
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        StateManager& states = StateManager::getInstance();
        states.registerState(kPausePopupId, &pausePopup);
        states.registerState(kLevelTransitionId, &transition);
        states.registerState(kGameStateId, &game);
        InputManager& input = InputManager::getInstance();
        // Slots are emptied before their buttons are added, so the button is each slot's one
        // device and decides its pause value.
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            input.resetPlayer(slot);
            input.addDevice(slot, buttons[slot]);
        }
        input.releaseControl();
    }
    void TearDown() override
    {
        InputManager& input = InputManager::getInstance();
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            input.resetPlayer(slot);
        }
        input.releaseControl();
        // The fader's objects go before the engine does.
        held.reset();
        EngineFilesTest::TearDown();
    }

    // Holds the slots' buttons for one input tick, then updates the helper.
    void press(std::initializer_list<int32_t> slots, float dt)
    {
        for (auto& button : buttons) {
            button->held = false;
        }
        for (int32_t slot : slots) {
            buttons[slot]->held = true;
        }
        // The input manager polls the buttons first, so the helper sees this tick's presses and
        // not the last tick's.
        InputManager::getInstance().update(dt);
        helper.update(dt);
    }

    bool pauseShown() const { return StateManager::getInstance().isPopupShown(&pausePopup); }

    // The pause popup leaves the stack when it goes inactive.
    void closePause()
    {
        pausePopup.setActive(false);
        StateManager::getInstance().update(0.0f);
        // Made active again so the same popup object can be shown in the next case; control is
        // released because opening handed it to a slot.
        pausePopup.setActive(true);
        InputManager::getInstance().releaseControl();
    }

    GameStateTest::Doubles doubles;
    Popup pausePopup;
    Popup transition;
    // Held in an optional so that TearDown can destroy the game state while the engine still runs.
    // The reference below refers into it and must not be used after that reset.
    std::optional<GameState> held{std::in_place, std::vector<uint32_t>{}};
    GameState& game = *held;
    std::shared_ptr<PauseButton> buttons[3] = {
        std::make_shared<PauseButton>(), std::make_shared<PauseButton>(), std::make_shared<PauseButton>()};
    PauseHelper helper;
};

TEST_F(PauseHelperTest, ListensToBothPlatformEvents)
{
    EXPECT_EQ(doubles.calls.of("listen"), "listen 1 | listen 2 | listen 1 | listen 2");
}

TEST_F(PauseHelperTest, OpensForTheFirstSlotThatPressedAfterTheCooldown)
{
    struct Case
    {
        std::initializer_list<int32_t> slots;
        int32_t controlling;
    };
    // The lowest pressing slot gets control, whatever order the list has: slots 2 and 0 together
    // give 0.
    const Case cases[] = {
        {{1, 2}, 1},
        {{2, 0}, 0},
        {{2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controlling);
        // The cooldown of 0.3 s runs only while the popup is closed.
        press({}, 0.2f);
        // 0.2 + 0.05 = 0.25 s is short of 0.3, so a held button does nothing yet; the next 0.1
        // makes 0.35 and the popup opens. Had the 5 s below counted, the next case would already
        // open here.
        press(c.slots, 0.05f);
        EXPECT_FALSE(pauseShown());
        press(c.slots, 0.1f);
        ASSERT_TRUE(pauseShown());
        EXPECT_EQ(InputManager::getInstance().getControllingPlayer(), c.controlling);
        // While shown the cooldown is frozen.
        press({}, 5.0f);
        closePause();
    }
}

TEST_F(PauseHelperTest, PlatformEventOpensForSlotZeroOnlyInPlayOutsideATransition)
{
    helper.onSystemEvent(1);
    EXPECT_FALSE(pauseShown());

    StateManager& states = StateManager::getInstance();
    states.changeState(kGameStateId);
    states.update(0.0f);
    ASSERT_EQ(states.getCurrentStateId(), kGameStateId);
    states.showPopup(&transition);
    helper.onSystemEvent(1);
    EXPECT_FALSE(pauseShown());
    transition.setActive(false);
    states.update(0.0f);

    helper.onSystemEvent(2);
    EXPECT_FALSE(pauseShown());
    // Control starts at slot 2, so the 0 checked below must come from the opening itself.
    InputManager::getInstance().setControllingPlayer(2);
    helper.onSystemEvent(1);
    EXPECT_TRUE(pauseShown());
    EXPECT_EQ(InputManager::getInstance().getControllingPlayer(), 0);
}

TEST_F(PauseHelperTest, FocusLossPausesForSlotZeroOnlyWhilePlaying)
{
    struct Case
    {
        bool firstPlayer;
        bool fadedIn;
        bool pauses;
    };
    // Loading ends at once here: held black, fading in, then playing.
    const Case cases[] = {
        {false, false, false},
        {true, false, false},
        {true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstPlayer << c.fadedIn);
        // The cases share one game state, so each starts again from a reset fader and a newly set
        // level without a first player.
        doubles.client.firstPlayer = false;
        game.getScreenFader().reset();
        game.setLevel("w1_1.txt", kStartDeveloper);
        game.update(0.1f);
        doubles.client.firstPlayer = c.firstPlayer;
        game.update(0.1f);
        if (c.fadedIn) {
            // One step of the whole fade time completes the fade; the update after it lets the
            // game state notice.
            game.getScreenFader().update(LEVEL_FADE_TIME);
            game.update(0.1f);
        }
        InputManager::getInstance().setControllingPlayer(2);
        game.onFocusLost();
        EXPECT_EQ(pauseShown(), c.pauses);
        EXPECT_EQ(InputManager::getInstance().getControllingPlayer(), c.pauses ? 0 : 2);
        if (pauseShown()) {
            closePause();
        }
    }
}

} // namespace
