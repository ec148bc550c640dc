#include "Menus/Dialog.h"
#include "Menus/DialogPopup.h"
#include "Menus/LevelTransition.h"
#include "Menus/ScreenFader.h"
#include "Menus/System.h"

#include "Play/GameState.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include "../Application/GameStateDoubles.h"
#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* phaseName(int32_t phase)
{
    switch (phase) {
    case kPhaseFadingOut:
        return "fading out";
    case kPhaseLoading:
        return "loading";
    case kPhaseHeldBlack:
        return "held black";
    case kPhaseFadingIn:
        return "fading in";
    case kPhasePlaying:
        return "playing";
    default:
        return "other";
    }
}

const char* fadeName(int32_t state)
{
    const char* const names[] = {"none", "to colour", "covered", "from colour", "clear", "holding"};
    return state >= 0 && state <= 5 ? names[state] : "?";
}

using LevelChangeGL = MenusTest::MenuGL;

// The in-game state made current, with the popup registered under its id.
StateManager& enterGame(GameState& game, int32_t popupId, Popup& popup)
{
    StateManager& states = StateManager::getInstance();
    states.registerState(kGameStateId, &game);
    states.registerState(popupId, &popup);
    (void)states.changeState(kGameStateId);
    states.update(0.0f);
    return states;
}

// A level change from the hub with the real screen fader and level transition over a recording level:
// each frame's end is written as "phase/fade state", with "/eyes" while the transition is shown and
// " finishing" once loading is over; repeated frames count once.
TEST_F(LevelChangeGL, FadesOutLoadsBehindTheEyesHoldsAndFadesIn)
{
    const float savedFadeTime = LEVEL_FADE_TIME;
    for (float fadeTime : {1.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "fade time " << fadeTime);
        LEVEL_FADE_TIME = fadeTime;
        seedRandom(7);
        GameStateTest::Doubles doubles;
        GameState game{{7, 9}};
        LevelTransition transition;
        StateManager& states = enterGame(game, kLevelTransitionId, transition);
        doubles.level.loadingFrames = 3;
        game.setLevel("w1_2.txt", kStartFromHub);

        const ScreenFader* fader = &game.getScreenFader();
        std::vector<std::string> trace;
        for (int frame = 0; frame < 400 && game.getPhase() != kPhasePlaying; ++frame) {
            states.update(0.125f);
            std::string line = std::string(phaseName(game.getPhase())) + "/" + fadeName(fader->getState());
            if (states.isPopupShown(&transition)) {
                line += "/eyes";
                if (transition.getPhase() == LevelTransition::kFinishing) {
                    line += " finishing";
                }
            }
            if (trace.empty() || trace.back() != line) {
                trace.push_back(line);
            }
            if (game.getPhase() == kPhaseHeldBlack && !doubles.client.firstPlayer) {
                doubles.client.firstPlayer = true;
                trace.push_back("first player");
            }
        }
        const std::vector<std::string> expected = {
            "fading out/to colour", "loading/covered/eyes", "loading/covered/eyes finishing",
            "held black/holding",   "first player",         "fading in/from colour",
            "playing/clear",
        };
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(doubles.calls.of("load"), "load w1_2.txt preloadSecond");
        // The level goes: the transition and the fader leave the stack.
        states.update(0.125f);
        states.update(0.125f);
        EXPECT_FALSE(states.isPopupShown(&transition));
        EXPECT_FALSE(states.isPopupShown(fader));
        EXPECT_TRUE(transition.getCells().empty());
    }
    LEVEL_FADE_TIME = savedFadeTime;
}

// Online, the guest tells the host once that its level has loaded, then waits for the eyes to close
// over several frames before it starts play.
TEST_F(LevelChangeGL, AGuestTellsTheHostOnceAndStartsWhenTheEyesHaveClosed)
{
    seedRandom(7);
    GameStateTest::Doubles doubles;
    doubles.network.mode = 1;
    doubles.network.state = 1;
    doubles.network.guest = true;
    GameState game{{7, 9}};
    LevelTransition transition;
    StateManager& states = enterGame(game, kLevelTransitionId, transition);
    doubles.level.loadingFrames = 3;
    game.setLevel("w1_1.txt", kStartFromMenu);
    int closingFrames = 0;
    for (int frame = 0; frame < 400 && game.getPhase() != kPhaseHeldBlack; ++frame) {
        states.update(0.125f);
        if (game.getPhase() == kPhaseLoading && transition.getPhase() == LevelTransition::kFinishing) {
            ++closingFrames;
            EXPECT_EQ(doubles.calls.of("direct loadingComplete"), "direct loadingComplete");
        }
    }
    EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
    EXPECT_GT(closingFrames, 1);
    EXPECT_EQ(doubles.calls.of("direct loadingComplete"), "direct loadingComplete");
}

// A question during play, locally and online: the in-game state is not updated while the dialog is
// shown (its world, its level and its game-state messages stand still) and runs again once it closes.
TEST_F(LevelChangeGL, AQuestionDuringPlayHoldsTheGameBelowOfflineAndOnline)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "network mode " << mode);
        GameStateTest::Doubles doubles;
        doubles.network.mode = mode;
        doubles.network.state = 1;
        // Online as the guest, which does not wait for a peer's loading.
        doubles.network.guest = mode == 1;
        GameState game{{7, 9}};
        DialogPopup popup;
        StateManager& states = enterGame(game, kDialogPopupId, popup);
        game.setLevel("w1_1.txt", kStartDeveloper);
        for (int frame = 0; frame < 20 && game.getPhase() != kPhasePlaying; ++frame) {
            doubles.client.firstPlayer = true;
            states.update(0.5f);
        }
        ASSERT_EQ(game.getPhase(), kPhasePlaying);

        System::showDialogText(nullptr, 3, L"Would you like to reset all progress?", "resetprogress");
        const size_t asked = doubles.calls.lines.size();
        for (int frame = 0; frame < 4; ++frame) {
            states.update(0.5f);
        }
        EXPECT_EQ(doubles.calls.matching({"client update", "level update", "direct "}, asked), "");
        EXPECT_EQ(states.getRenderLayers().front(), (std::vector<uint32_t>{7, 9}));

        popup.getDialog()->back();
        states.update(0.5f);
        const size_t closed = doubles.calls.lines.size();
        states.update(0.5f);
        EXPECT_NE(doubles.calls.matching({"client update"}, closed), "");
        EXPECT_EQ(doubles.calls.matching({"direct "}, closed).empty(), mode == 0);
    }
}

} // namespace
