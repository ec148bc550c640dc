/*
 * Keeps the state of mouse, keyboard and pads in one numbered array of sources per device. Each
 * update takes a sample from the back-end, writes it through setAxis and setState, and only then
 * refreshes the attached channels, so that they see the new state. Devices enter the registry in
 * the base constructor and leave it in the base destructor. The mouse also carries state from one
 * update to the next, to decide which buttons count near the window's edge.
 */
#include "framework/FWInputDevice.h"

#include "framework/FWInputChannel.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWWindow.h"
#include "input/InputBackEnd.h"

#include <cstring>

namespace Ruviv {

namespace {

// A back-end stick value (-32768..32767) on the framework's -255..255 scale.
int32_t stickValue(int16_t value)
{
    // The product fits 32 bits, and the division truncates towards zero: raw values from -128 to
    // 128 give 0, 129 gives 1 and 32767 gives 255.
    int32_t scaled = static_cast<int32_t>(value) * kFWStickRange / 32767;
    return scaled < -kFWStickRange ? -kFWStickRange : scaled;
}

} // namespace

FWInputDevice::FWInputDevice(Platform::InputBackEnd& inputBackEnd) : backEnd(inputBackEnd)
{
    registerDevice(this);
}

FWInputDevice::~FWInputDevice()
{
    unregisterDevice(this);
}

void FWInputDevice::update()
{
    refreshChannels();
}

uint8_t FWInputDevice::getButton(int source) const
{
    return source >= kFWSourceButton0 && source < kFWSourceCount ? states[source - kFWSourceButton0] : 0;
}

float FWInputDevice::getAxis(int source) const
{
    if (source < 0 || source >= kFWAxisCount) {
        return 0.0f;
    }
    return static_cast<float>(axes[source]) / static_cast<float>(source < 6 ? kFWStickRange : kFWSensorRange);
}

int32_t FWInputDevice::getRawAxis(int source) const
{
    return source >= 0 && source < kFWAxisCount ? axes[source] : 0;
}

FWInputChannel* FWInputDevice::createChannel()
{
    FWInputChannel* channel = new FWInputChannel();
    // When all slots are taken the channel comes back with no owner and slot -1, and updates do
    // not refresh it.
    attach(channel);
    return channel;
}

void FWInputDevice::attach(FWInputChannel* channel)
{
    if (channel == nullptr || channel->owner != nullptr) {
        return;
    }
    for (int slot = 0; slot < kFWChannelSlots; ++slot) {
        if (channels[slot] == nullptr) {
            channels[slot] = channel;
            channel->owner = this;
            channel->slot = slot;
            return;
        }
    }
}

void FWInputDevice::detachAndDelete(FWInputChannel* channel)
{
    // An unowned channel has slot -1, so the owner must be checked before the slot is used as an
    // index.
    if (channel == nullptr || channel->owner != this) {
        return;
    }
    channels[channel->slot] = nullptr;
    delete channel;
}

void FWInputDevice::refreshChannels()
{
    for (FWInputChannel* channel : channels) {
        if (channel != nullptr) {
            channel->refresh(*this);
        }
    }
}

void FWInputDevice::clearSources()
{
    std::memset(axes, 0, sizeof(axes));
    std::memset(states, 0, sizeof(states));
}

void FWInputDeviceMouse::update()
{
    Platform::MouseSample sample = backEnd.getMouse();
    if (!cursorMode) {
        // Scaled by 255 so that getAxis, which divides by 255, gives back the plain count: a
        // motion of 3 is stored as 765 and read as 3.0.
        setAxis(0, sample.motionX * kFWStickRange);
        setAxis(1, sample.motionY * kFWStickRange);
        setAxis(2, sample.wheel * kFWStickRange);
        setState(kFWSourceButton0, sample.buttons[0] ? 1 : 0);
        setState(kFWSourceButton0 + 1, sample.buttons[1] ? 1 : 0);
        setState(kFWSourceButton0 + 2, sample.buttons[2] ? 1 : 0);
        refreshChannels();
        return;
    }
    setAxis(0, sample.x * kFWStickRange);
    setAxis(1, sample.y * kFWStickRange);
    setAxis(2, 0);
    bool outside = !sample.inWindow || sample.x < 0 || sample.y < 0;
    if (FWWindow* window = FWWindow::getCurrentWindow()) {
        const FWDisplayInfo& info = window->getDisplayInfo();
        outside =
            outside || sample.x >= static_cast<int>(info.width) || sample.y >= static_cast<int>(info.height);
    }
    // Left, middle, right: the sample's buttons 0, 1, 2.
    for (int button = 0; button < 3; ++button) {
        int source = kFWSourceButton0 + button;
        bool now = sample.buttons[button];
        // The state reported by the last update, not the last sample. A button pressed inside and
        // dragged out therefore stays down until it is let go, while one pressed outside stays up.
        bool before = getButton(source) != 0;
        // Outside, and in the first update back inside, a button may go up but not down.
        bool state = (outside || !inside) ? (before && now) : now;
        setState(source, state ? 1 : 0);
    }
    // Set after the loop, which needs the value of the previous update to recognise the first one
    // back inside.
    inside = !outside;
    refreshChannels();
}

void FWInputDeviceKeyboard::update()
{
    for (int key = 0; key < 256; ++key) {
        setState(kFWSourceKey0 + key, backEnd.isKeyDown(key) ? 1 : 0);
    }
    refreshChannels();
}

FWInputDevicePad::FWInputDevicePad(Platform::InputBackEnd& inputBackEnd, uint32_t id)
    : FWInputDevice(inputBackEnd), padId(id)
{
}

void FWInputDevicePad::bind(uint32_t id)
{
    padId = id;
    // Channels keep their old values until the next update refreshes them.
    clearSources();
}

void FWInputDevicePad::update()
{
    Platform::PadSample sample;
    if (padId == 0 || !backEnd.getPad(padId, sample)) {
        clearSources();
        // Refreshed even without a pad, so that a channel whose button was held reports its
        // release.
        refreshChannels();
        return;
    }
    setAxis(0, stickValue(sample.axes[0]));
    setAxis(1, stickValue(sample.axes[1]));
    // The sample packs its four stick axes together, while sources 2 and 5 are the sticks' z; the
    // second stick therefore starts at source 3.
    setAxis(3, stickValue(sample.axes[2]));
    setAxis(4, stickValue(sample.axes[3]));
    for (int button = 0; button < Platform::kPadButtonCount; ++button) {
        setState(kFWSourceButton0 + button, sample.buttons[button] ? 1 : 0);
    }
    refreshChannels();
}

uint8_t FWInputDevicePad::getButtonPressure(int source) const
{
    return source >= kFWSourceButton0 && source < kFWSourceButton0 + 16
               ? buttonPressure[source - kFWSourceButton0]
               : 0;
}

void FWInputDevicePad::setVibration(uint8_t small, uint8_t large)
{
    vibrationSmall = small;
    vibrationLarge = large;
}

} // namespace Ruviv
