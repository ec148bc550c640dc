#include "Application/EventModeHelper.h"

#include "Application/GameSession.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Foundation/SaveServices.h"

#include "Foundation/Constants.h"

#include <memory>

void EventModeHelper::update(float dt)
{
    PlayerInputState input = MenuInputManager::getInstance().getCurrentState();
    if (input.pause != 0 && input.select != 0 && !questionPending) {
        questionPending = true;
        saveServices().showDialogText(L"Would you like to enter event mode?", kDialogYes | kDialogNo, this,
                                      "eventmode");
        return;
    }
    if (questionPending || !eventModeOn) {
        return;
    }
    idleTime += dt;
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
    gameSession().startGame(saves.getLevelName(0), 0, 0, false);

    InputManager& input = InputManager::getInstance();
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
    }
    if (isDebugSwitchOn(DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING)) {
        input.addDevice(0, std::make_shared<Joystick>(0, Joystick::LeftHalf));
        input.addDevice(0, std::make_shared<Keyboard>(0));
        input.addDevice(1, std::make_shared<Joystick>(0, Joystick::RightHalf));
        input.addDevice(1, std::make_shared<Keyboard>(1));
        input.addDevice(2, std::make_shared<Joystick>(1, Joystick::WholePad));
        input.addDevice(2, std::make_shared<Keyboard>(2));
        return;
    }
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.addDevice(slot, std::make_shared<Joystick>(slot, Joystick::WholePad));
        input.addDevice(slot, std::make_shared<Keyboard>(slot));
    }
}

void EventModeHelper::onYes(const std::string&)
{
    restartEvent();
    eventModeOn = true;
    questionPending = false;
}

void EventModeHelper::onNo(const std::string&)
{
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
