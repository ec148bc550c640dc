/*
 * Owns the table of input devices and keeps it in step with the pads that are plugged in.
 * initialiseDevices chooses a back-end and creates mouse and keyboard; each updateDevices then
 * updates the back-end, matches the pads and updates the devices, in that order. Devices add and
 * remove themselves through registerDevice and unregisterDevice, and findDevice looks them up by
 * type. All functions share the one registry object, which has no lock.
 */
#include "framework/FWInputRegistry.h"

#include "framework/FWInputDevice.h"

#include "base/PPrint.h"
#include "input/InputBackEnd.h"
#include "xinput/XInput.h"

#include <memory>
#include <string>

namespace Ruviv {

namespace {

struct Registry
{
    FWInputDevice* devices[kFWMaximumDevices] = {};
    // The back-end given by setInputBackEnd; it is not owned here and takes effect at the next
    // initialiseDevices.
    Platform::InputBackEnd* installed = nullptr;
    std::unique_ptr<Platform::InputBackEnd> owned;
    // The back-end in use, either installed or owned; null makes updateDevices do nothing.
    Platform::InputBackEnd* backEnd = nullptr;
    uint32_t padGeneration = 0;
};

Registry registry;

bool isPadKnown(uint32_t id)
{
    for (FWInputDevice* device : registry.devices) {
        if (device != nullptr && device->getType() == FWInputDevice::Pad &&
            static_cast<FWInputDevicePad*>(device)->getPadId() == id) {
            return true;
        }
    }
    return false;
}

// A pad of the back-end takes over a device whose pad was pulled out, else gets a new device (when
// no slot is free the new device cannot be registered and is dropped again).
void addPad(uint32_t id)
{
    for (FWInputDevice* device : registry.devices) {
        if (device != nullptr && device->getType() == FWInputDevice::Pad &&
            !static_cast<FWInputDevicePad*>(device)->isConnected()) {
            static_cast<FWInputDevicePad*>(device)->bind(id);
            return;
        }
    }
    FWInputDevicePad* pad = new FWInputDevicePad(*registry.backEnd, id);
    bool registered = false;
    // The constructor does not tell whether it found a slot, so the table is searched for the new
    // pad.
    for (FWInputDevice* device : registry.devices) {
        registered = registered || device == pad;
    }
    if (!registered) {
        delete pad;
    }
}

void followPads()
{
    Platform::InputBackEnd& backEnd = *registry.backEnd;
    bool changed = false;
    for (FWInputDevice* device : registry.devices) {
        if (device == nullptr || device->getType() != FWInputDevice::Pad) {
            continue;
        }
        FWInputDevicePad* pad = static_cast<FWInputDevicePad*>(device);
        Platform::PadSample sample;
        if (pad->isConnected() && !backEnd.getPad(pad->getPadId(), sample)) {
            // The device is kept and only unbound. This pass runs before the search for new pads,
            // so a pad plugged in at the same time can take the device over at once.
            pad->bind(0);
            changed = true;
        }
    }
    for (int i = 0; i < backEnd.getPadCount(); ++i) {
        uint32_t id = backEnd.getPadId(i);
        if (!isPadKnown(id)) {
            addPad(id);
            changed = true;
        }
    }
    // Rises by one at most per call, however many pads came or went; callers compare it with a
    // value they kept.
    registry.padGeneration += changed ? 1 : 0;
}

} // namespace

void setInputBackEnd(Platform::InputBackEnd* backEnd)
{
    registry.installed = backEnd;
}

bool initialiseDevices()
{
    // Slots are emptied without deleting what they held, so devices of an earlier start must go
    // through releaseDevices first.
    for (FWInputDevice*& device : registry.devices) {
        device = nullptr;
    }
    registry.backEnd = registry.installed;
    if (registry.backEnd == nullptr) {
        std::string error;
        registry.owned = Platform::createSdlInputBackEnd(error);
        if (registry.owned == nullptr) {
            Ruviv::printf("initialiseDevices: no input devices: %s\n", error.c_str());
            return false;
        }
        registry.backEnd = registry.owned.get();
    }
    // The XInput layer reads the same pads, so the controllers are opened once.
    Platform::setXInputBackEnd(registry.backEnd);
    // The pointer is dropped because the constructor puts the device in the registry, where
    // releaseDevices finds it to delete.
    new FWInputDeviceMouse(*registry.backEnd);
    new FWInputDeviceKeyboard(*registry.backEnd);
    registry.backEnd->update();
    followPads();
    return true;
}

void updateDevices()
{
    if (registry.backEnd == nullptr) {
        return;
    }
    registry.backEnd->update();
    // Before the devices' own updates, so that a pad pulled out shows rest, and its channels are
    // refreshed, in this same call.
    followPads();
    for (FWInputDevice* device : registry.devices) {
        if (device != nullptr) {
            device->update();
        }
    }
}

void releaseDevices()
{
    for (FWInputDevice* device : registry.devices) {
        // The destructor clears the slot through unregisterDevice, and deleting an empty slot's
        // null does nothing. Devices hold a reference to the back-end, so they go before it, and
        // the XInput layer lets go of it before an owned one is destroyed.
        delete device;
    }
    Platform::setXInputBackEnd(nullptr);
    registry.owned.reset();
    registry.backEnd = nullptr;
}

bool registerDevice(FWInputDevice* device)
{
    for (FWInputDevice*& slot : registry.devices) {
        if (slot == nullptr) {
            slot = device;
            return true;
        }
    }
    return false;
}

void unregisterDevice(FWInputDevice* device)
{
    for (FWInputDevice*& slot : registry.devices) {
        if (slot == device) {
            slot = nullptr;
        }
    }
}

FWInputDevice* findDevice(int type, int index)
{
    for (FWInputDevice* device : registry.devices) {
        if (device == nullptr || device->getType() != type) {
            continue;
        }
        if (type == FWInputDevice::Pad && !static_cast<FWInputDevicePad*>(device)->isConnected()) {
            continue;
        }
        // Only matching devices count down the index: with two connected pads, index 1 is the
        // second and index 2 gives null. A pad's index drops when one in an earlier slot is pulled
        // out.
        if (index-- == 0) {
            return device;
        }
    }
    return nullptr;
}

int listDevices(FWInputDevice** out)
{
    int count = 0;
    // The caller's array needs room for kFWMaximumDevices pointers; the devices stay owned by the
    // registry.
    while (count < kFWMaximumDevices && registry.devices[count] != nullptr) {
        out[count] = registry.devices[count];
        ++count;
    }
    return count;
}

uint32_t getPadGeneration()
{
    return registry.padGeneration;
}

} // namespace Ruviv
