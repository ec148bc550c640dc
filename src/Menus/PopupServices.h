#pragma once

#include "Application/MenuServices.h"

#include <memory>

class FinalSequenceDirector;
class LevelTransition;
class ScreenFader;

// The menu services' popups: the pause popup (4), the dialog popup (6) and the level transition (7)
// among the states, the in-game state's screen fader (made on first use) and its level transition (the
// state registered under 7). Everything else goes to the services registered before it. Main thread only.
class PopupServices final : public MenuServices
{
public:
    // others must outlive this object.
    explicit PopupServices(MenuServices& others);
    ~PopupServices() override;

    std::unique_ptr<State> createState(int32_t id) override;
    Popup* getScreenFader() override;
    void fadeToColor(float seconds) override;
    void fadeFromColor(float seconds) override;
    void setCovered() override;
    void hold() override;
    void resetFader() override;
    int32_t getFadeState() override;
    bool isFaderIdle() override;
    void finishTransition() override;
    // True too while no transition is registered, so a level change does not wait for one.
    bool isTransitionFinished() override;
    void closeTransition() override;
    // The end sequence's director, made and its layout read at the first start; until then there is
    // nothing to reset or update.
    void startFinalSequence() override;
    void resetFinalSequence() override;
    void updateFinalSequence(float dt) override;
    FinalSequenceDirector* getFinalSequenceDirector() const { return director.get(); }
    void reloadCurrentMenu() override { others.reloadCurrentMenu(); }
    std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t sceneIndex,
                                                     bool noMipmaps) override;

private:
    ScreenFader& fader();

    MenuServices& others;
    std::unique_ptr<ScreenFader> screenFader;
    std::unique_ptr<FinalSequenceDirector> director;
};

// Registers the popups' part of the menu services over those registered so far. Called once by main.
void registerPopupServices();
