#pragma once

#include "Application/InputDevice.h"
#include "Application/PlayerInputState.h"
#include "Application/PlayerVibrations.h"

#include "Foundation/Singleton.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Joystick;

// Turns the devices of the three player slots into one input record per slot and game tick, keeps
// the record of the tick before, lets one controlling player through alone or blocks all input,
// and sends each slot's vibration to its devices. Slot 0 drives Pim, slot 1 Lox; slot 2 drives no
// character but counts for pausing and the combined records. Slots are 0, 1 and 2. Main thread
// only.
class InputManager : public Singleton<InputManager>
{
public:
    static constexpr int32_t kSlotCount = 3;
    // controllingPlayer when every slot passes.
    static constexpr int32_t kEveryPlayer = 4;

    using DeviceList = std::vector<std::shared_ptr<InputDevice>>;

    InputManager();

    // Once per game tick, after the pads were read: gathers, shifts and vibrates (dt in seconds).
    void update(float dt);

    PlayerInputState getInputState(int32_t slot) const;
    PlayerInputState getPreviousInputState(int32_t slot) const;
    // Every slot's record merged into slot 0's, in slot order.
    PlayerInputState getCombinedInputState() const;
    PlayerInputState getCombinedPreviousInputState() const;
    // A combined move axis beyond ±0.5.
    bool isAnyStickDeflected() const;
    bool isPausePressed() const;

    void setControllingPlayer(int32_t slot) { controllingPlayer = slot; }
    int32_t getControllingPlayer() const { return controllingPlayer; }
    // Every slot passes again and input is no longer blocked.
    void releaseControl();
    // Every gathered record stays at its defaults until releaseControl.
    void blockInput() { inputBlocked = true; }
    bool isInputBlocked() const { return inputBlocked; }
    // While on, the first tick in which a slot's device reports input removes the slot's other
    // devices (the last such device of the slot wins).
    void setAutoAssign(bool on) { autoAssign = on; }
    bool isAutoAssign() const { return autoAssign; }
    // The in-game vibration switch (the pause menu's rumble entry): the pads' motors run only while
    // it is on. On at start.
    void setRumbleEnabled(bool on) { rumbleEnabled = on; }
    bool isRumbleEnabled() const { return rumbleEnabled; }

    // Appends the device to the slot's list; one device may sit in several slots.
    void addDevice(int32_t slot, std::shared_ptr<InputDevice> device);
    void addDeviceToPlayer0(std::shared_ptr<InputDevice> device) { addDevice(0, std::move(device)); }
    void addDeviceToPlayer1(std::shared_ptr<InputDevice> device) { addDevice(1, std::move(device)); }
    void addDeviceToPlayer2(std::shared_ptr<InputDevice> device) { addDevice(2, std::move(device)); }
    // Gives each slot a joystick and then a keyboard of layout 0, 1, 2: pads 0, 1, 2 whole, or with
    // DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING (debug tools on) pad 0's left and right halves
    // and pad 1 whole.
    void addDefaultDevices();
    // Empties the slot's list (a device no list holds any more is freed) and resets its records.
    void resetPlayer(int32_t slot);
    void resetPlayer0() { resetPlayer(0); }
    void resetPlayer1() { resetPlayer(1); }
    void resetPlayer2() { resetPlayer(2); }
    const DeviceList& getDevices(int32_t slot) const;

    PlayerVibrations& getPlayerVibrations(int32_t slot);
    // The first joystick in that mode on that pad, slots and lists in order; null when none.
    Joystick* findJoystickByMode(int32_t mode, int32_t padIndex) const;
    // Removes every device of the list but the given one.
    static void removeDevicesExcept(DeviceList& list, const InputDevice* device);
    // The records merged in order into a copy of the first.
    static PlayerInputState mergeStates(const std::array<PlayerInputState, kSlotCount>& states);

private:
    // The slot's index, after checking it names one.
    static size_t slotIndex(int32_t slot);
    void gatherInputStates(std::array<PlayerInputState, kSlotCount>& gathered);
    void updateVibrations(float dt);

    std::array<DeviceList, kSlotCount> devices;
    std::vector<PlayerVibrations> vibrations;
    std::array<PlayerInputState, kSlotCount> current;
    std::array<PlayerInputState, kSlotCount> previous;
    int32_t controllingPlayer = kEveryPlayer;
    bool inputBlocked = false;
    bool autoAssign = false;
    bool rumbleEnabled = true;
};
