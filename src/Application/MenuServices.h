#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ConsolePanel;
class DemoDirectorControl;
class Popup;
class State;

// The screen fader's fade states the in-game state waits for.
enum FadeState : int32_t {
    kFadeCovered = 2,
    kFadeClear = 4,
};

// What the application asks of the menus, which live above it: the splash and menu states and the
// pause, dialog and level-transition popups it registers at the end of its set-up. The menu library
// registers its implementation from main; while none is registered the call is logged once and
// makes nothing, so a change to one of those states keeps the current one. Main thread only.
class MenuServices
{
public:
    virtual ~MenuServices() = default;

    // The state or popup of a menu id (1, 2, 4, 6 or 7); null for another id.
    virtual std::unique_ptr<State> createState(int32_t id) = 0;

    // The in-game state's screen fader, level transition and end-sequence director. Each has an
    // empty form here in which fades end at once (a fade to black leaves the screen covered, a fade
    // in leaves it clear), the transition counts as finished and there is no end sequence.
    // The fader's popup; null when there is none.
    virtual Popup* getScreenFader();
    virtual void fadeToColor(float seconds);
    virtual void fadeFromColor(float seconds);
    // Covered at once.
    virtual void setCovered();
    // Covered until the next fade in.
    virtual void hold();
    virtual void resetFader();
    virtual int32_t getFadeState();
    virtual bool isFaderIdle();
    virtual void finishTransition();
    virtual bool isTransitionFinished();
    virtual void closeTransition();
    // The end sequence of the game starts over the level.
    virtual void startFinalSequence();
    virtual void resetFinalSequence();
    virtual void updateFinalSequence(float dt);

    // The menu state's debug operation: builds its current menu again from its layout.
    virtual void reloadCurrentMenu();
    // The debug console's panel: a sprite of the texture in the top scene at the scene index, without
    // mipmaps when asked; null while the menus have none.
    virtual std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t sceneIndex,
                                                             bool noMipmaps);
    // The intermezzo's director of the running demo; null when none runs.
    virtual DemoDirectorControl* getDemoDirector();

private:
    int32_t emptyFadeState = kFadeClear;
};

// The registered services, or the empty ones; never null.
MenuServices& getMenuServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setMenuServices(MenuServices* services);
