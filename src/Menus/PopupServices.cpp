/*
 * Stands in front of the menu services registered before it: a state id is compared with the three
 * popups first and handed on only when none matches. Each new object also notes itself in a
 * pointer shared by the file, through which the free function reaches the director without being
 * given the services.
 */
#include "Menus/PopupServices.h"

#include "Menus/DialogPopup.h"
#include "Menus/FinalSequenceDirector.h"
#include "Menus/LevelTransition.h"
#include "Menus/PausePopup.h"

#include "Client/Sprite.h"

#include "Application/ConsolePanel.h"
#include "Application/StateManager.h"

#include "Presentation/Scene.h"

namespace {

// The popup services made last, while they live.
PopupServices* latest = nullptr;

} // namespace

PopupServices::PopupServices(MenuServices& others) : others(others)
{
    latest = this;
}

PopupServices::~PopupServices()
{
    // An older object leaves the pointer alone when it goes, so the newer one can still be found.
    if (latest == this) {
        latest = nullptr;
    }
}

std::unique_ptr<State> PopupServices::createState(int32_t id)
{
    if (id == kPausePopupId) {
        return std::make_unique<PausePopup>();
    }
    if (id == kDialogPopupId) {
        return std::make_unique<DialogPopup>();
    }
    if (id == kLevelTransitionId) {
        return std::make_unique<LevelTransition>();
    }
    return others.createState(id);
}

void PopupServices::startFinalSequence()
{
    // Later starts reuse the director and its loaded layout and only run start again.
    if (director == nullptr) {
        director = std::make_unique<FinalSequenceDirector>();
        director->load();
    }
    director->start();
}

std::unique_ptr<ConsolePanel> PopupServices::createConsolePanel(const std::string& texture,
                                                                int32_t sceneIndex, bool noMipmaps)
{
    return others.createConsolePanel(texture, sceneIndex, noMipmaps);
}

FinalSequenceDirector* findFinalSequenceDirector()
{
    return latest != nullptr ? latest->getFinalSequenceDirector() : nullptr;
}

void registerPopupServices()
{
    // Never destroyed: the director's engine objects must not outlive the engine, which has gone by the
    // time static objects are.
    static auto* services = new PopupServices(getMenuServices());
    setMenuServices(services);
}
