/*
 * Polls six input devices on each update, keeps every device's record beside the one before it,
 * and folds them into one merged record so that any of them can drive the menus. Comparing a
 * current record with its previous one tells a new press from a held button. The getters return
 * what the last update stored, except getDevicesPressingConfirm, which polls again.
 */
#include "Application/MenuInputManager.h"

#include "Application/Joystick.h"
#include "Application/Keyboard.h"

MenuInputManager::MenuInputManager()
    : devices{std::make_shared<Joystick>(0, Joystick::WholePad),
              std::make_shared<Joystick>(1, Joystick::WholePad),
              std::make_shared<Joystick>(2, Joystick::WholePad),
              std::make_shared<Joystick>(3, Joystick::WholePad),
              std::make_shared<Keyboard>(0),
              std::make_shared<Keyboard>(1)}
{
}

void MenuInputManager::update(float)
{
    // Both copies must come before the polling, which overwrites the records they save.
    previous = current;
    devicePrevious = deviceCurrent;
    for (size_t i = 0; i < devices.size(); ++i) {
        deviceCurrent[i] = devices[i]->poll();
    }
    // The merge starts over from device 0, so nothing of the last merged record is carried along.
    current = deviceCurrent[0];
    for (size_t i = 1; i < devices.size(); ++i) {
        current.merge(deviceCurrent[i]);
    }
}

PlayerInputState MenuInputManager::getDeviceState(int32_t index) const
{
    return index >= 0 && index < kDeviceCount ? deviceCurrent[static_cast<size_t>(index)] : PlayerInputState();
}

PlayerInputState MenuInputManager::getPreviousDeviceState(int32_t index) const
{
    return index >= 0 && index < kDeviceCount ? devicePrevious[static_cast<size_t>(index)] : PlayerInputState();
}

std::vector<std::shared_ptr<InputDevice>> MenuInputManager::getDevicesPressingConfirm() const
{
    std::vector<std::shared_ptr<InputDevice>> pressing;
    for (const std::shared_ptr<InputDevice>& device : devices) {
        if (device->poll().confirm != 0) {
            pressing.push_back(device);
        }
    }
    return pressing;
}

std::shared_ptr<InputDevice> MenuInputManager::getDevice(int32_t index) const
{
    return index >= 0 && index < kDeviceCount ? devices[static_cast<size_t>(index)] : nullptr;
}

bool MenuInputManager::isAnyMenuButtonDown() const
{
    return current.back != 0 || current.confirm != 0 || current.pause != 0;
}
