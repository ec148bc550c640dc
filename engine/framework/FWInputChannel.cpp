/*
 * Turns one source of a device into button edges or a scaled axis value; edges come from comparing
 * the new state with the one kept from the last refresh.
 */
#include "framework/FWInputChannel.h"

#include "framework/FWInputDevice.h"

#include <cmath>

namespace Ruviv {

void FWInputChannel::refresh(const FWInputDevice& device)
{
    if (source >= kFWSourceButton0) {
        uint8_t state = device.getButton(source);
        pressed = !down && state == 1;
        released = down && state == 0;
        down = state != 0;
        return;
    }
    if (source < 0) {
        return;
    }
    int32_t raw = device.getRawAxis(source);
    int32_t range = source < 6 ? kFWStickRange : kFWSensorRange;
    float v = static_cast<float>(raw) / static_cast<float>(range);
    v = v * scale + offset;
    if (std::fabs(v) < deadZone) {
        v = 0.0f;
    }
    value = v;
    // Moves -range..range onto 0..range, so a stick at rest (0) gives 127.
    mapped = (raw + range) / 2;
}

} // namespace Ruviv
