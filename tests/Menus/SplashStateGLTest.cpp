#include "Menus/SplashState.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"

#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The splash state with the sound manager's loading and the buttons under the test's control.
class TestSplash final : public SplashState
{
public:
    bool audioLoading = false;
    bool buttonDown = false;

protected:
    bool isAudioLoading() const override { return audioLoading; }
    bool isAnyButtonDown() const override { return buttonDown; }
};

// What the splash shows: "blank", "screen 0", "screen 1", or "menu" once the menu state was asked for.
std::string shown(const TestSplash& splash)
{
    if (StateManager::getInstance().getCurrentStateId() == kMenuStateId) {
        return "menu";
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (splash.isScreenShown(i)) {
            return "screen " + std::to_string(i);
        }
    }
    return splash.isBlankShown() ? "blank" : "nothing";
}

// The splash made the current state of the machine; every frame of 0.05 s presses the menu buttons
// of the test (a press is confirm in the frame's record) and records how long each picture stayed.
class SplashStateGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        // Both screens show pictures the test root has.
        SPLASHSCREEN_SCREEN2 = "splash none";
        StateManager::getInstance().registerState(kSplashStateId, &splash);
        enterState(kSplashStateId);
    }

    void TearDown() override
    {
        StateManager::getInstance().leaveCurrentState();
        StateManager::getInstance().registerState(kSplashStateId, nullptr);
        SPLASHSCREEN_SKIP_SCREEN_ON_BUTTON_PRESS = true;
        SPLASHSCREEN_SCREEN2 = kShippedSecondScreen;
        MenuGL::TearDown();
    }

    // Runs frames until the menu state is current (at most 400), with a press held in the frames
    // listed; the pictures in order with the time each stayed, "picture seconds".
    std::vector<std::string> run(const std::vector<int>& pressedFrames = {})
    {
        std::vector<std::string> trace;
        std::string last = shown(splash);
        int frames = 0;
        for (int frame = 0; frame < 400 && last != "menu"; ++frame) {
            splash.buttonDown = std::find(pressedFrames.begin(), pressedFrames.end(), frame) != pressedFrames.end();
            StateManager::getInstance().update(0.05f);
            ++frames;
            const std::string now = shown(splash);
            if (now != last) {
                char seconds[16];
                std::snprintf(seconds, sizeof(seconds), "%.2f", frames * 0.05);
                trace.push_back(last + " " + seconds);
                last = now;
                frames = 0;
            }
        }
        trace.push_back(last);
        return trace;
    }

    TestSplash splash;
    const std::string kShippedSecondScreen = SPLASHSCREEN_SCREEN2;
};

// A screen whose picture the game lacks is left out, not shown as an empty white quad.
TEST_F(SplashStateGL, AScreenWithoutItsPictureIsLeftOut)
{
    StateManager::getInstance().leaveCurrentState();
    SPLASHSCREEN_SCREEN2 = "no such picture";
    enterState(kSplashStateId);
    EXPECT_EQ(run(), (std::vector<std::string>{"blank 0.20", "screen 0 4.00", "blank 0.35", "menu"}));
}

TEST_F(SplashStateGL, WithoutAPressEachScreenStaysItsTimeThenTheMenuFollows)
{
    // The menu state is asked for in the update that ends the last blank; it becomes current one
    // update later.
    EXPECT_EQ(run(), (std::vector<std::string>{"blank 0.20", "screen 0 4.00", "blank 0.30", "screen 1 5.00",
                                               "blank 0.35", "menu"}));
}

TEST_F(SplashStateGL, PressesEndAScreenOrSkipTheOneABlankLeadsTo)
{
    const struct
    {
        const char* name;
        bool skipping;
        bool heldAtStart;
        std::vector<int> pressed;
        std::vector<std::string> trace;
    } cases[] = {
        // Held since the start: it counts only once released and pressed again.
        {"held from the start", true, true, {0, 1, 2}, {"blank 0.20", "screen 0 4.00", "blank 0.30", "screen 1 5.00", "blank 0.35", "menu"}},
        {"in the first blank", true, false, {2}, {"blank 0.45", "screen 1 5.00", "blank 0.35", "menu"}},
        {"during the first screen", true, false, {20}, {"blank 0.20", "screen 0 0.85", "blank 0.30", "screen 1 5.00", "blank 0.35", "menu"}},
        {"skipping off", false, false, {20}, {"blank 0.20", "screen 0 1.00", "blank 0.30", "screen 1 5.00", "blank 0.35", "menu"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SPLASHSCREEN_SKIP_SCREEN_ON_BUTTON_PRESS = test.skipping;
        StateManager::getInstance().leaveCurrentState();
        splash.buttonDown = test.heldAtStart;
        enterState(kSplashStateId);
        EXPECT_EQ(run(test.pressed), test.trace);
    }
}

TEST_F(SplashStateGL, TheEndWaitsForTheSoundData)
{
    splash.audioLoading = true;
    for (int frame = 0; frame < 300; ++frame) {
        StateManager::getInstance().update(0.05f);
    }
    EXPECT_EQ(splash.getPhase(), SplashState::kPhaseDone);
    EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kSplashStateId);
    // The last blank's time did not run meanwhile: it runs now, then the menu follows.
    splash.audioLoading = false;
    for (int frame = 0; frame < 6; ++frame) {
        StateManager::getInstance().update(0.05f);
    }
    EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kSplashStateId);
    StateManager::getInstance().update(0.05f);
    EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kMenuStateId);
}

} // namespace
