#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/PauseHelper.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "GameStateDoubles.h"

#include <gtest/gtest.h>

#include <memory>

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

class PauseHelperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StateManager& states = StateManager::getInstance();
        states.registerState(kPausePopupId, &pausePopup);
        states.registerState(kLevelTransitionId, &transition);
        states.registerState(kGameStateId, &game);
        InputManager& input = InputManager::getInstance();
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
        InputManager::getInstance().update(dt);
        helper.update(dt);
    }

    bool pauseShown() const { return StateManager::getInstance().isPopupShown(&pausePopup); }

    // The pause popup leaves the stack when it goes inactive.
    void closePause()
    {
        pausePopup.setActive(false);
        StateManager::getInstance().update(0.0f);
        pausePopup.setActive(true);
        InputManager::getInstance().releaseControl();
    }

    GameStateTest::Doubles doubles;
    Popup pausePopup;
    Popup transition;
    GameState game{{}};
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
    const Case cases[] = {
        {{1, 2}, 1},
        {{2, 0}, 0},
        {{2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controlling);
        // The cooldown of 0.3 s runs only while the popup is closed.
        press({}, 0.2f);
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
        doubles.client.firstPlayer = false;
        doubles.menus.fadeState = 0;
        game.setLevel("w1_1.txt", kStartDeveloper);
        game.update(0.1f);
        doubles.client.firstPlayer = c.firstPlayer;
        game.update(0.1f);
        if (c.fadedIn) {
            doubles.menus.fadeState = 4;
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
