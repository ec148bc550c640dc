#pragma once

#include <cstdint>

namespace Platform {
class InputBackEnd;
}

namespace Ruviv {

class FWInputChannel;

// Sources, numbered alike on every device: 0-2 first stick x, y, z (mouse x, y, wheel), 3-5 second
// stick x, y, z, 6-9 sensors (axes); 10-25 buttons 0-15; 26-281 framework key codes 0-255 (states).
constexpr int kFWSourceButton0 = 10;
constexpr int kFWSourceKey0 = 26;
constexpr int kFWSourceCount = 282;
constexpr int kFWAxisCount = 10;
constexpr int kFWStateCount = kFWSourceCount - kFWSourceButton0;
constexpr int kFWChannelSlots = 256;

// Range of the raw axis values: -255..255 for sources 0 to 5, 0..1023 for the sensors 6 to 9.
constexpr int kFWStickRange = 255;
constexpr int kFWSensorRange = 1023;

// Base of the framework's input devices: a flat array of sources that each update fills from the
// input back-end, and up to 256 attached channels that every update refreshes. The constructor
// registers the device in the registry (FWInputRegistry.h) when a slot is free. Main thread only.
class FWInputDevice
{
public:
    enum Type {
        Mouse = 0,
        Keyboard = 1,
        Pad = 2,
    };

    explicit FWInputDevice(Platform::InputBackEnd& backEnd);
    // Leaves the registry; attached channels are not touched.
    virtual ~FWInputDevice();
    FWInputDevice(const FWInputDevice&) = delete;
    FWInputDevice& operator=(const FWInputDevice&) = delete;

    virtual int getType() const = 0;
    // Reads the device's state from the back-end, then refreshes the channels.
    virtual void update();

    // State byte of sources 10 to 281; 0 otherwise.
    uint8_t getButton(int source) const;
    // Raw axis value / 255 (sources 0 to 5) or / 1023 (6 to 9); 0 otherwise.
    float getAxis(int source) const;
    // Raw axis value of sources 0 to 9; 0 otherwise.
    int32_t getRawAxis(int source) const;

    // A new channel, attached (the caller owns it; delete it through detachAndDelete).
    FWInputChannel* createChannel();
    // Takes the channel into the first free slot; nothing when it has an owner or no slot is free.
    void attach(FWInputChannel* channel);
    // Clears the channel's slot and deletes it, when this device owns it; otherwise nothing.
    void detachAndDelete(FWInputChannel* channel);

protected:
    // Refreshes every attached channel in slot order.
    void refreshChannels();
    void setAxis(int source, int32_t raw) { axes[source] = raw; }
    void setState(int source, uint8_t state) { states[source - kFWSourceButton0] = state; }
    void clearSources();

    Platform::InputBackEnd& backEnd;

private:
    FWInputChannel* channels[kFWChannelSlots] = {};
    int32_t axes[kFWAxisCount] = {};
    uint8_t states[kFWStateCount] = {};
};

// The mouse: in motion mode axes x, y and wheel are motion counts times 255; in cursor mode x and
// y are the cursor position in the client area times 255 and buttons are reported only while the
// cursor is inside (a button held when it comes in is seen from the second update inside).
class FWInputDeviceMouse final : public FWInputDevice
{
public:
    using FWInputDevice::FWInputDevice;
    int getType() const override { return Mouse; }
    void update() override;
    void setCursorMode(bool on) { cursorMode = on; }
    bool isCursorMode() const { return cursorMode; }

private:
    bool cursorMode = false;
    bool inside = false;
};

// A keyboard: key code k (source 26 + k) is down while its key is. The latched and held states by
// character code are filled by the application skeleton's polling.
class FWInputDeviceKeyboard final : public FWInputDevice
{
public:
    using FWInputDevice::FWInputDevice;
    int getType() const override { return Keyboard; }
    void update() override;

    uint8_t keyLatched[256] = {};
    uint8_t keyHeld[256] = {};
};

// A pad bound to one pad of the back-end: sources 0, 1 the left stick, 3, 4 the right stick, 10-25
// buttons 0-15. When its pad is pulled out the device stays (so pointers to it and its channels stay
// valid) with every source at rest and isConnected false; a pad plugged in later may take it over.
class FWInputDevicePad final : public FWInputDevice
{
public:
    FWInputDevicePad(Platform::InputBackEnd& backEnd, uint32_t padId);
    int getType() const override { return Pad; }
    void update() override;

    bool isConnected() const { return padId != 0; }
    uint32_t getPadId() const { return padId; }
    // Binds the device to another pad of the back-end (0: none, every source at rest).
    void bind(uint32_t id);

    // buttonPressure entry of sources 10 to 25 (never filled: 0); 0 otherwise.
    uint8_t getButtonPressure(int source) const;
    // Stored, not sent to the pad.
    void setVibration(uint8_t small, uint8_t large);
    uint8_t getVibrationSmall() const { return vibrationSmall; }
    uint8_t getVibrationLarge() const { return vibrationLarge; }

    // Filled by the application skeleton's polling.
    uint8_t buttonLatched[16] = {};
    uint8_t buttonHeld[16] = {};
    uint8_t buttonAnalog[16] = {};
    // Created and owned by the application skeleton.
    FWInputChannel* axisChannels[4] = {};
    FWInputChannel* sensorChannels[4] = {};

private:
    uint32_t padId = 0;
    uint8_t vibrationSmall = 0;
    uint8_t vibrationLarge = 0;
    uint8_t buttonPressure[16] = {};
};

} // namespace Ruviv
