/*
 * Asks whether to enter event mode when pause and select are down together, and once it is on
 * restarts the game after a stretch without input. update drives both parts, and the dialog's
 * answers come back through the on... handlers.
 */
#include "Application/EventModeHelper.h"

#include "Application/InputManager.h"
#include "Application/MenuInputManager.h"
#include "Application/StateManager.h"

#include "Foundation/SaveServices.h"

void EventModeHelper::update(float dt)
{
    PlayerInputState input = MenuInputManager::getInstance().getCurrentState();
    // The pending flag keeps buttons that stay down from opening a new question every frame.
    if (input.pause != 0 && input.select != 0 && !questionPending) {
        questionPending = true;
        saveServices().showDialogText(L"Would you like to enter event mode?", kDialogYes | kDialogNo, this,
                                      "eventmode");
        return;
    }
    // Idle time stands still while a question is open.
    if (questionPending || !eventModeOn) {
        return;
    }
    idleTime += dt;
    // A touch clears the time before the comparison, so a long frame with input cannot cause a
    // restart.
    if (input.isTouched()) {
        idleTime = 0.0f;
    }
    if (idleTime > kIdleRestartSeconds) {
        restartEvent();
        idleTime = 0.0f;
    }
}

void EventModeHelper::restartEvent()
{
    SaveServices& saves = saveServices();
    saves.reloadAll();
    StateManager::getInstance().startGame(0, saves.getLevelName(0), 0, false);

    InputManager& input = InputManager::getInstance();
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
    }
    input.addDefaultDevices();
}

void EventModeHelper::onYes(const std::string&)
{
    restartEvent();
    eventModeOn = true;
    questionPending = false;
}

void EventModeHelper::onNo(const std::string&)
{
    // Unless an answer clears this flag, update neither asks again nor counts idle time.
    questionPending = false;
}

void EventModeHelper::onCancel(const std::string&)
{
    questionPending = false;
}

void EventModeHelper::onBack(const std::string&)
{
    questionPending = false;
}
