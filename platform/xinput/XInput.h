#pragma once

#include <cstdint>

namespace Platform {

class InputBackEnd;

// XInput's call surface for game pads 0 to 3, over the pads of one input back-end (SDL game
// controllers in the program). The back-end stays the one owner of the controller handles: this
// layer only reads the samples of its last update and asks it to run the motors. A pad keeps its
// number while it stays connected; a pad plugged in takes the lowest free number. Main thread only.

// Results.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_BAD_ARGUMENTS = 160;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

constexpr uint32_t XUSER_MAX_COUNT = 4;

// Button masks of XINPUT_GAMEPAD::wButtons.
constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

// Thumb lengths below which a stick counts as centred.
constexpr int XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE = 7849;
constexpr int XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE = 8689;

// One pad: buttons, triggers 0..255, thumbs -32768..32767 with y growing upwards.
struct XINPUT_GAMEPAD
{
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;
    uint8_t bRightTrigger = 0;
    int16_t sThumbLX = 0;
    int16_t sThumbLY = 0;
    int16_t sThumbRX = 0;
    int16_t sThumbRY = 0;
};

// A pad's state; the packet number changes whenever the gamepad part does.
struct XINPUT_STATE
{
    uint32_t dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
};

// Motor speeds 0..65535: left the low-frequency motor, right the high-frequency one.
struct XINPUT_VIBRATION
{
    uint16_t wLeftMotorSpeed = 0;
    uint16_t wRightMotorSpeed = 0;
};

// The back-end whose pads the calls read (its owner keeps it alive until it installs another or
// null); null: no pad is connected. Installing forgets the pad numbers given out before.
void setXInputBackEnd(InputBackEnd* backEnd);

// Fills state with pad userIndex as the back-end's last update saw it: ERROR_SUCCESS, or
// ERROR_DEVICE_NOT_CONNECTED with a zeroed state, or ERROR_BAD_ARGUMENTS for an index of 4 or more
// or a null state. Also renews the pad's motors, so speeds set once keep running, as on XInput.
uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state);
// Sets the motor speeds of pad userIndex until they are set again or the pad goes; results as
// above.
uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration);

} // namespace Platform
