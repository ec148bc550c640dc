#pragma once

#include "Menus/Menu.h"
#include "Menus/ScreenFaderCallback.h"

#include "Foundation/Timer.h"

#include <cstdint>
#include <memory>

class CreditScroller;
class FinalDude;
class ScreenFader;

// The end of the game, played inside the running level: the screen fades to black, behind the cover
// the camera freezes on the level's "partyzone" region where Pim and Lox appear, the view reveals and
// zooms far out, the palettes blend through the themes of the layout "partythemes" while the level
// men and totems dance, the final credits roll, and then the camera visits the level's camera
// regions to the right one after another, each reached through a fade and panned slowly to the right,
// until none is left and the game returns to the menus. A menu only to read its layout; it is never
// shown. Driven by update every frame of play and by its own fader's callbacks. Main thread only.
class FinalSequenceDirector final : public ScreenFaderCallback, public Menu
{
public:
    enum StateId : int32_t {
        kIdle = 0,
        kWaitingToBegin = 1,
        kCovering = 2,
        kRevealingParty = 3,
        kWaiting = 4,
        kZoomingOut = 5,
        kParty = 6,
        kBetweenRegions = 7,
        kPanning = 8,
        kFinishing = 9,
        kBackToMenus = 10,
    };
    // What state 4 waits for.
    static constexpr int32_t kWaitForZoom = 3;
    static constexpr int32_t kWaitForParty = 5;

    // Idle; the layout is read by load.
    FinalSequenceDirector();
    ~FinalSequenceDirector() override;

    void onCleared() override;
    void onCovered() override;
    // One frame of the sequence (dt in seconds): the figures, then the current state's step.
    void update(float dt) override;

    // Starts the sequence from its beginning, also while it runs.
    void start();
    // Idle again: the figures go, the camera and the players' input are freed, the credits leave and
    // roll from their start again, the decorations' parallax is back on.
    void reset();
    // reset for a level being loaded or left.
    void resetForLevel();

    int32_t getState() const { return state; }
    int32_t getWaitKind() const { return waitKind; }
    int32_t getThemeIndex() const { return themeIndex; }
    bool areCreditsShown() const { return creditsShown; }
    bool isReminiscing() const { return reminiscing; }
    float getFadeTriggerX() const { return fadeTriggerX; }
    bool isNextRegionKnown() const { return nextRegionKnown; }
    FinalDude* getPim() const { return pim.get(); }
    FinalDude* getLox() const { return lox.get(); }
    ScreenFader& getFader() const { return *fader; }
    CreditScroller& getCredits() const { return *credits; }
    const Timer& getStepTimer() const { return stepTimer; }

private:
    void setState(int32_t next);
    void setUpParty();
    void startParty();
    void partyStep();
    void jumpToNextRegion();
    void pan(float dt);
    // The cover towards the next jump, with the credits' colour fading above it.
    void startRegionFade();
    // The fader fades to the colour and it and then the credits go on top of the popups, so the
    // credits lie above the cover; the credits' colour fades over creditSeconds.
    void coverUnderCredits(float creditSeconds);

    std::unique_ptr<ScreenFader> fader;
    int32_t state = kIdle;
    int32_t waitKind = 0;
    Timer stepTimer;
    float zoomStart = 0.0f;
    float zoomEnd = 0.0f;
    std::unique_ptr<FinalDude> pim;
    std::unique_ptr<FinalDude> lox;
    int32_t themeIndex = 0;
    std::unique_ptr<CreditScroller> credits;
    bool creditsShown = false;
    bool reminiscing = false;
    Timer themeTimer;
    bool nextRegionKnown = false;
    float fadeTriggerX = 0.0f;
    bool fadeStarted = false;
    float startCountdown = 0.0f;
};
