#pragma once

#include "Application/InputDevice.h"
#include "Application/PlayerInputState.h"

#include "Foundation/Singleton.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The menus' input, whatever the player slots hold: one record per frame merged from six fixed
// devices, the whole pads 0 to 3 and keyboard layouts 0 and 1, with the record of the frame before.
// Main thread only.
class MenuInputManager : public Singleton<MenuInputManager>
{
public:
    static constexpr int32_t kDeviceCount = 6;

    MenuInputManager();

    // Once per frame after InputManager::update.
    void update(float dt);
    PlayerInputState getCurrentState() const { return current; }
    PlayerInputState getPreviousState() const { return previous; }
    // The record of device 0..5 alone in this frame and in the frame before; empty outside.
    PlayerInputState getDeviceState(int32_t index) const;
    PlayerInputState getPreviousDeviceState(int32_t index) const;
    // The records of all six devices, in device order, in this frame and in the frame before.
    const std::array<PlayerInputState, kDeviceCount>& getDeviceStates() const { return deviceCurrent; }
    const std::array<PlayerInputState, kDeviceCount>& getPreviousDeviceStates() const
    {
        return devicePrevious;
    }
    // Polls the six devices again and lists, in device order, those that hold confirm now.
    std::vector<std::shared_ptr<InputDevice>> getDevicesPressingConfirm() const;
    // Device 0..5 in the order above; null outside.
    std::shared_ptr<InputDevice> getDevice(int32_t index) const;
    // Back, confirm or pause in the current record.
    bool isAnyMenuButtonDown() const;

private:
    std::array<std::shared_ptr<InputDevice>, kDeviceCount> devices;
    PlayerInputState current;
    PlayerInputState previous;
    std::array<PlayerInputState, kDeviceCount> deviceCurrent{};
    std::array<PlayerInputState, kDeviceCount> devicePrevious{};
};
