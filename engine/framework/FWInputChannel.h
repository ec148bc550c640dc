#pragma once

#include <cstdint>

namespace Ruviv {

class FWInputDevice;

// A scaled, dead-zoned view of one source of an input device, with down, pressed and released
// states refreshed by every update of the device it is attached to. Owned by whoever created it;
// detach it (FWInputDevice::detachAndDelete) before its device is deleted. Main thread only.
class FWInputChannel
{
public:
    float getValue() const { return value; }
    int32_t getMapped() const { return mapped; }
    bool isDown() const { return down; }
    bool isPressed() const { return pressed; }
    bool isReleased() const { return released; }
    int32_t getSource() const { return source; }
    FWInputDevice* getOwner() const { return owner; }
    int32_t getSlot() const { return slot; }

    void setSource(int32_t newSource) { source = newSource; }
    void setDeadZone(float zone) { deadZone = zone; }

    // Takes the device's new state of the source: buttons (sources 10 and above) set the three
    // states from the state byte; axes (0 to 9) set the value and the mapped value.
    void refresh(const FWInputDevice& device);

private:
    friend class FWInputDevice;

    FWInputDevice* owner = nullptr;
    int32_t slot = -1;
    int32_t source = 0;
    float scale = 1.0f;
    float offset = 0.0f;
    float deadZone = 0.0f;
    float value = 0.0f;
    int32_t mapped = 0;
    bool down = false;
    bool pressed = false;
    bool released = false;
};

} // namespace Ruviv
