/*
 * Runs the input tick: each slot's devices are polled and merged into one record, records of
 * players not in control are neutralized, current moves to previous, and the vibration levels go
 * back out to the same devices. Everything is indexed by slot, and the getters hand out copies of
 * the stored records, so readers see the same input for the whole tick. Devices must be in the
 * slot lists before a tick can read them.
 */
#include "Application/InputManager.h"

#include "Application/Joystick.h"
#include "Application/Keyboard.h"

#include "Foundation/Constants.h"
#include "Foundation/GameAssert.h"

#include <algorithm>
#include <memory>

InputManager::InputManager()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        vibrations.emplace_back(slot);
    }
}

size_t InputManager::slotIndex(int32_t slot)
{
    // After the assert the clamp still keeps the index inside the arrays: slot 5 would use slot 2,
    // and slot -1 slot 0.
    GAME_ASSERT_MESSAGE(slot >= 0 && slot < kSlotCount, "a player slot is 0, 1 or 2");
    return static_cast<size_t>(std::clamp(slot, 0, kSlotCount - 1));
}

void InputManager::update(float dt)
{
    std::array<PlayerInputState, kSlotCount> gathered;
    gatherInputStates(gathered);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        PlayerInputState& record = gathered[static_cast<size_t>(slot)];
        // Filtering comes after gathering, so the devices of a slot without control are still
        // polled and can still be picked by auto-assign.
        if (controllingPlayer != kEveryPlayer && controllingPlayer != slot) {
            record.neutralize();
        }
        // The old record must be saved before the next line overwrites it, or both ticks would
        // look the same and a fresh press could not be told from a held one.
        previous[static_cast<size_t>(slot)] = current[static_cast<size_t>(slot)];
        current[static_cast<size_t>(slot)] = record;
    }
    updateVibrations(dt);
}

void InputManager::gatherInputStates(std::array<PlayerInputState, kSlotCount>& gathered)
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        PlayerInputState record;
        // While blocked no device is polled, so the record keeps its defaults and auto-assign
        // removes nothing.
        if (!inputBlocked) {
            DeviceList& list = devices[static_cast<size_t>(slot)];
            const InputDevice* chosen = nullptr;
            for (const std::shared_ptr<InputDevice>& device : list) {
                PlayerInputState polled = device->poll();
                record.merge(polled);
                if (autoAssign && !polled.isIdle()) {
                    chosen = device.get();
                }
            }
            // The removal waits until the loop is over, because erasing from the list inside it
            // would invalidate the iteration. This tick's record still holds the input of the
            // devices being dropped.
            if (chosen != nullptr) {
                removeDevicesExcept(list, chosen);
            }
        }
        record.player = slot;
        gathered[static_cast<size_t>(slot)] = record;
    }
}

void InputManager::updateVibrations(float dt)
{
    for (PlayerVibrations& slotVibrations : vibrations) {
        slotVibrations.update(dt);
        float left = slotVibrations.getLeftMotorLevel();
        float right = slotVibrations.getRightMotorLevel();
        // A device listed in two slots gets a call from each, and the later slot's levels are the
        // last it receives.
        for (const std::shared_ptr<InputDevice>& device :
             devices[static_cast<size_t>(slotVibrations.getSlot())]) {
            device->setVibration(left, right);
        }
    }
}

PlayerInputState InputManager::getInputState(int32_t slot) const
{
    return current[slotIndex(slot)];
}

PlayerInputState InputManager::getPreviousInputState(int32_t slot) const
{
    return previous[slotIndex(slot)];
}

PlayerInputState InputManager::mergeStates(const std::array<PlayerInputState, kSlotCount>& states)
{
    PlayerInputState merged = states[0];
    for (size_t i = 1; i < states.size(); ++i) {
        merged.merge(states[i]);
    }
    return merged;
}

PlayerInputState InputManager::getCombinedInputState() const
{
    return mergeStates(current);
}

PlayerInputState InputManager::getCombinedPreviousInputState() const
{
    return mergeStates(previous);
}

bool InputManager::isAnyStickDeflected() const
{
    PlayerInputState combined = getCombinedInputState();
    // The comparisons are strict, so exactly 0.5 does not count. A key or d-pad press gives a full
    // 1 in moveX and counts as well.
    return combined.moveX < -0.5f || combined.moveX > 0.5f || combined.moveY < -0.5f || combined.moveY > 0.5f;
}

bool InputManager::isPausePressed() const
{
    return getCombinedInputState().pause != 0;
}

void InputManager::releaseControl()
{
    controllingPlayer = kEveryPlayer;
    inputBlocked = false;
}

void InputManager::addDevice(int32_t slot, std::shared_ptr<InputDevice> device)
{
    devices[slotIndex(slot)].push_back(std::move(device));
}

void InputManager::addDefaultDevices()
{
    // Devices are appended to what the lists already hold, so call resetPlayer first when setting
    // up again. The joystick goes before the keyboard, which means that auto-assign keeps the
    // keyboard if both report input in the same tick.
    if (isDebugSwitchOn(DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING)) {
        addDevice(0, std::make_shared<Joystick>(0, Joystick::LeftHalf));
        addDevice(0, std::make_shared<Keyboard>(0));
        addDevice(1, std::make_shared<Joystick>(0, Joystick::RightHalf));
        addDevice(1, std::make_shared<Keyboard>(1));
        addDevice(2, std::make_shared<Joystick>(1, Joystick::WholePad));
        addDevice(2, std::make_shared<Keyboard>(2));
        return;
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        addDevice(slot, std::make_shared<Joystick>(slot, Joystick::WholePad));
        addDevice(slot, std::make_shared<Keyboard>(slot));
    }
}

void InputManager::resetPlayer(int32_t slot)
{
    size_t index = slotIndex(slot);
    devices[index].clear();
    // Both records are cleared together, so no press of the former devices lingers as current or
    // previous input.
    current[index] = PlayerInputState();
    previous[index] = PlayerInputState();
}

const InputManager::DeviceList& InputManager::getDevices(int32_t slot) const
{
    return devices[slotIndex(slot)];
}

PlayerVibrations& InputManager::getPlayerVibrations(int32_t slot)
{
    return vibrations[slotIndex(slot)];
}

Joystick* InputManager::findJoystickByMode(int32_t mode, int32_t padIndex) const
{
    for (const DeviceList& list : devices) {
        for (const std::shared_ptr<InputDevice>& device : list) {
            if (device->getKind() != InputDevice::JoystickKind) {
                continue;
            }
            // The kind check above is what makes this cast valid, so JoystickKind must stay
            // reserved for Joystick objects. The slot lists keep ownership of the returned
            // pointer's object.
            Joystick* joystick = static_cast<Joystick*>(device.get());
            if (joystick->getMode() == mode && joystick->getPadIndex() == padIndex) {
                return joystick;
            }
        }
    }
    return nullptr;
}

void InputManager::removeDevicesExcept(DeviceList& list, const InputDevice* device)
{
    // A null device, or one not in the list, would empty the list; gatherInputStates therefore
    // calls this only with a device it has just polled.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [device](const std::shared_ptr<InputDevice>& d) { return d.get() != device; }),
               list.end());
}
