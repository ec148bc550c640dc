#include "xinput/XInput.h"

#include "input/InputBackEnd.h"

#include <cstdint>

namespace Platform {

namespace {

// How long one motor command runs: the motors are renewed at every state read, once a frame, so
// they stop on their own soon after the program stops reading (a hang, an exit without a stop).
constexpr uint32_t kRumbleRenewMs = 250;

// Back-end button number of each XInput mask bit 0..15 (-1: no such button).
constexpr int kButtonOfBit[16] = {11, 12, 13, 14, 7, 6, 8, 9, 4, 5, -1, -1, 0, 1, 2, 3};

struct Slot
{
    // The back-end's pad id; 0 while no pad holds the number.
    uint32_t padId = 0;
    uint32_t packetNumber = 0;
    XINPUT_GAMEPAD lastGamepad;
    XINPUT_VIBRATION vibration;
};

struct Pads
{
    InputBackEnd* backEnd = nullptr;
    Slot slots[XUSER_MAX_COUNT];
};

Pads pads;

bool isNumbered(uint32_t id)
{
    for (const Slot& slot : pads.slots) {
        if (slot.padId == id) {
            return true;
        }
    }
    return false;
}

// Frees the numbers of pads that went and gives the lowest free numbers to pads that came, in the
// order they arrived.
void followPads()
{
    PadSample sample;
    for (Slot& slot : pads.slots) {
        if (slot.padId != 0 && !pads.backEnd->getPad(slot.padId, sample)) {
            slot = Slot();
        }
    }
    for (int i = 0; i < pads.backEnd->getPadCount(); ++i) {
        uint32_t id = pads.backEnd->getPadId(i);
        if (isNumbered(id)) {
            continue;
        }
        for (Slot& slot : pads.slots) {
            if (slot.padId == 0) {
                slot.padId = id;
                break;
            }
        }
    }
}

// SDL's y grows downwards, XInput's upwards; -32768 has no positive twin and becomes 32767.
int16_t flipY(int16_t y)
{
    return y == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-y);
}

uint8_t triggerByte(int16_t value)
{
    return value <= 0 ? 0 : static_cast<uint8_t>(value * 255 / 32767);
}

XINPUT_GAMEPAD toGamepad(const PadSample& sample)
{
    XINPUT_GAMEPAD pad;
    for (int bit = 0; bit < 16; ++bit) {
        int button = kButtonOfBit[bit];
        if (button >= 0 && sample.buttons[button]) {
            pad.wButtons = static_cast<uint16_t>(pad.wButtons | (1u << bit));
        }
    }
    pad.bLeftTrigger = triggerByte(sample.triggers[0]);
    pad.bRightTrigger = triggerByte(sample.triggers[1]);
    pad.sThumbLX = sample.axes[0];
    pad.sThumbLY = flipY(sample.axes[1]);
    pad.sThumbRX = sample.axes[2];
    pad.sThumbRY = flipY(sample.axes[3]);
    return pad;
}

bool sameGamepad(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b)
{
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger &&
           a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX && a.sThumbLY == b.sThumbLY &&
           a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

// The slot of a connected pad, or null.
Slot* connectedSlot(uint32_t userIndex)
{
    if (pads.backEnd == nullptr) {
        return nullptr;
    }
    followPads();
    Slot& slot = pads.slots[userIndex];
    return slot.padId != 0 ? &slot : nullptr;
}

void runMotors(const Slot& slot)
{
    const XINPUT_VIBRATION& v = slot.vibration;
    bool running = v.wLeftMotorSpeed != 0 || v.wRightMotorSpeed != 0;
    pads.backEnd->setPadRumble(slot.padId, v.wLeftMotorSpeed, v.wRightMotorSpeed,
                               running ? kRumbleRenewMs : 0);
}

} // namespace

void setXInputBackEnd(InputBackEnd* backEnd)
{
    pads = Pads();
    pads.backEnd = backEnd;
}

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state)
{
    if (userIndex >= XUSER_MAX_COUNT || state == nullptr) {
        return ERROR_BAD_ARGUMENTS;
    }
    *state = XINPUT_STATE();
    Slot* slot = connectedSlot(userIndex);
    PadSample sample;
    if (slot == nullptr || !pads.backEnd->getPad(slot->padId, sample)) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    XINPUT_GAMEPAD gamepad = toGamepad(sample);
    if (!sameGamepad(gamepad, slot->lastGamepad)) {
        slot->lastGamepad = gamepad;
        ++slot->packetNumber;
    }
    state->dwPacketNumber = slot->packetNumber;
    state->Gamepad = gamepad;
    if (slot->vibration.wLeftMotorSpeed != 0 || slot->vibration.wRightMotorSpeed != 0) {
        runMotors(*slot);
    }
    return ERROR_SUCCESS;
}

uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration)
{
    if (userIndex >= XUSER_MAX_COUNT || vibration == nullptr) {
        return ERROR_BAD_ARGUMENTS;
    }
    Slot* slot = connectedSlot(userIndex);
    if (slot == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    slot->vibration = *vibration;
    runMotors(*slot);
    return ERROR_SUCCESS;
}

} // namespace Platform
