#pragma once

#include "Application/MenuServices.h"

#include <memory>

class FinalSequenceDirector;

// The menu services' popups: the pause popup (4), the dialog popup (6) and the level transition (7)
// among the states, and the end sequence's director, which the in-game state resets and updates
// (findFinalSequenceDirector). Everything else goes to the services registered before it. Main thread
// only.
class PopupServices final : public MenuServices
{
public:
    // others must outlive this object.
    explicit PopupServices(MenuServices& others);
    ~PopupServices() override;

    std::unique_ptr<State> createState(int32_t id) override;
    // The end sequence's director, made and its layout read at the first start; null until then.
    void startFinalSequence() override;
    FinalSequenceDirector* getFinalSequenceDirector() const { return director.get(); }
    void reloadCurrentMenu() override { others.reloadCurrentMenu(); }
    std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t sceneIndex,
                                                     bool noMipmaps) override;

private:
    MenuServices& others;
    std::unique_ptr<FinalSequenceDirector> director;
};

// The end sequence's director of the popup services made last (while they live); null before its
// first start.
FinalSequenceDirector* findFinalSequenceDirector();

// Registers the popups' part of the menu services over those registered so far. Called once by main.
void registerPopupServices();
