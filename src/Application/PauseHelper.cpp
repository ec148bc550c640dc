/*
 * Turns a pause press or the overlay's opening into the pause popup. Both paths end in openPause,
 * which hands control to a slot, shows the popup and restarts the cooldown. Only the button path
 * waits for that cooldown.
 */
#include "Application/PauseHelper.h"

#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/SaveServices.h"

namespace {

constexpr int32_t kOverlayOpened = 1;
constexpr int32_t kOverlayClosed = 2;

Popup* pausePopup()
{
    // The cast gives null for a state that is not a Popup as well as for none, so callers check.
    return dynamic_cast<Popup*>(StateManager::getInstance().getState(kPausePopupId));
}

} // namespace

PauseHelper::PauseHelper()
{
    saveServices().listen(this, kOverlayOpened);
    saveServices().listen(this, kOverlayClosed);
}

PauseHelper::~PauseHelper()
{
    // Undoes both registrations made with this pointer before the object goes away.
    saveServices().unlisten(this, kOverlayOpened);
    saveServices().unlisten(this, kOverlayClosed);
}

bool PauseHelper::isLocalGamePaused()
{
    Popup* pause = pausePopup();
    return pause != nullptr && StateManager::getInstance().isPopupShown(pause) &&
           getNetworkServices().getMode() == 0;
}

void PauseHelper::update(float dt)
{
    Popup* pause = pausePopup();
    bool shown = pause != nullptr && StateManager::getInstance().isPopupShown(pause);
    // With steps of 0.1 s, the 0.3 s run out about three updates after the popup closes.
    if (pauseCooldown > 0.0f && !shown) {
        pauseCooldown -= dt;
    }
    const InputManager& input = InputManager::getInstance();
    if (!input.isPausePressed() || pauseCooldown > 0.0f) {
        return;
    }
    // When several slots press together, the lowest one gets control.
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        if (input.getInputState(slot).pause != 0) {
            openPause(slot);
            return;
        }
    }
}

void PauseHelper::onSystemEvent(int32_t id)
{
    // The closing event changes nothing; the popup stays until it is closed elsewhere.
    if (id != kOverlayOpened) {
        return;
    }
    StateManager& states = StateManager::getInstance();
    Popup* transition = dynamic_cast<Popup*>(states.getState(kLevelTransitionId));
    bool transitionActive =
        transition != nullptr && states.isPopupShown(transition) && transition->isActive();
    // The popup opens only in the game state, and not over an active level transition.
    if (states.getCurrentStateId() == kGameStateId && !transitionActive) {
        openPause(0);
    }
}

void PauseHelper::openPause(int32_t slot)
{
    InputManager::getInstance().setControllingPlayer(slot);
    if (Popup* pause = pausePopup()) {
        StateManager::getInstance().showPopup(pause);
    }
    pauseCooldown = kCooldown;
}
