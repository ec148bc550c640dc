#include "Menus/PopupServices.h"

#include "Menus/DialogPopup.h"
#include "Menus/FinalSequenceDirector.h"
#include "Menus/LevelTransition.h"
#include "Menus/PausePopup.h"
#include "Menus/ScreenFader.h"

#include "Client/Sprite.h"

#include "Application/ConsolePanel.h"
#include "Application/StateManager.h"

#include "Presentation/Scene.h"

namespace {

LevelTransition* registeredTransition()
{
    return dynamic_cast<LevelTransition*>(StateManager::getInstance().getState(kLevelTransitionId));
}

} // namespace

PopupServices::PopupServices(MenuServices& others) : others(others) {}

PopupServices::~PopupServices() = default;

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

ScreenFader& PopupServices::fader()
{
    // Made once the engine runs: the first level change asks for it.
    if (screenFader == nullptr) {
        screenFader = std::make_unique<ScreenFader>();
    }
    return *screenFader;
}

Popup* PopupServices::getScreenFader()
{
    return &fader();
}

void PopupServices::fadeToColor(float seconds)
{
    fader().fadeToColor(seconds);
}

void PopupServices::fadeFromColor(float seconds)
{
    fader().fadeFromColor(seconds);
}

void PopupServices::setCovered()
{
    fader().setCovered();
}

void PopupServices::hold()
{
    fader().hold();
}

void PopupServices::resetFader()
{
    fader().reset();
}

int32_t PopupServices::getFadeState()
{
    return fader().getState();
}

bool PopupServices::isFaderIdle()
{
    return fader().isIdle();
}

void PopupServices::finishTransition()
{
    if (LevelTransition* transition = registeredTransition()) {
        transition->finish();
    }
}

bool PopupServices::isTransitionFinished()
{
    LevelTransition* transition = registeredTransition();
    return transition == nullptr || transition->isFinished();
}

void PopupServices::closeTransition()
{
    if (LevelTransition* transition = registeredTransition()) {
        transition->close();
    }
}

void PopupServices::startFinalSequence()
{
    if (director == nullptr) {
        director = std::make_unique<FinalSequenceDirector>();
        director->load();
    }
    director->start();
}

void PopupServices::resetFinalSequence()
{
    if (director != nullptr) {
        director->resetForLevel();
    }
}

void PopupServices::updateFinalSequence(float dt)
{
    if (director != nullptr) {
        director->update(dt);
    }
}

std::unique_ptr<ConsolePanel> PopupServices::createConsolePanel(const std::string& texture,
                                                                int32_t sceneIndex, bool noMipmaps)
{
    return others.createConsolePanel(texture, sceneIndex, noMipmaps);
}

void registerPopupServices()
{
    // Never destroyed: the fader's engine objects must not outlive the engine, which has gone by the
    // time static objects are.
    static auto* services = new PopupServices(getMenuServices());
    setMenuServices(services);
}
