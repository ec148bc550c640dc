#pragma once

#include <cstdint>

namespace Platform {
class InputBackEnd;
}

namespace Ruviv {

class FWInputDevice;

// The process-wide registry of at most 32 input devices, filled when the window is created,
// updated once per loop turn and released when the window closes. Main thread only.
constexpr int kFWMaximumDevices = 32;

// Uses the given back-end (a test's headless one; the caller keeps it alive until releaseDevices)
// for the next initialiseDevices; null goes back to SDL's devices.
void setInputBackEnd(Platform::InputBackEnd* backEnd);

// Clears the slots, opens the back-end and creates a mouse, a keyboard and a pad device for every
// connected pad. False when SDL's input cannot be started (reported; there are then no devices).
bool initialiseDevices();
// Takes the back-end's state of this loop turn, follows pads plugged in or pulled out, then updates
// every registered device in slot order.
void updateDevices();
// Deletes every registered device and closes the back-end.
void releaseDevices();
// Fills a free slot; false when all are taken (the device works but is never updated).
bool registerDevice(FWInputDevice* device);
void unregisterDevice(FWInputDevice* device);
// The index-th registered device of that type (0 mouse, 1 keyboard, 2 pad) in slot order, or
// null; pads that are pulled out are skipped.
FWInputDevice* findDevice(int type, int index);
// Copies the leading occupied slots into out (room for kFWMaximumDevices) and answers their count.
int listDevices(FWInputDevice** out);
// Changes whenever a pad is plugged in or pulled out, so users can gather their pads again.
uint32_t getPadGeneration();

} // namespace Ruviv
