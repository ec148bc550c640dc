/*
 * Keeps two copies of the keyboard, mouse and pad state: setters write the pending copy, queries
 * answer from the published one, and update copies the first over the second. A test therefore
 * sets input, calls update, then reads it; until that call the earlier state stays visible. Keys,
 * buttons, cursor position and pads persist from one update to the next, while motion and wheel
 * counts are reported once.
 */
#include "input/HeadlessInputBackEnd.h"

#include <algorithm>
#include <cstring>

namespace Platform {

void HeadlessInputBackEnd::update()
{
    std::memcpy(keys, pendingKeys, sizeof(keys));
    mouse = pending;
    // The counts start again after each publish: motions of 3 and 4 before one update are reported
    // as 7, and the next update reports 0.
    pending.motionX = 0;
    pending.motionY = 0;
    pending.wheel = 0;
    pads = pendingPads;
}

bool HeadlessInputBackEnd::isKeyDown(int key) const
{
    return key >= 0 && key < kKeyCount && keys[key];
}

uint32_t HeadlessInputBackEnd::getPadId(int index) const
{
    if (index < 0 || index >= getPadCount()) {
        return 0;
    }
    return pads[static_cast<size_t>(index)].id;
}

bool HeadlessInputBackEnd::getPad(uint32_t id, PadSample& sample) const
{
    for (const Pad& pad : pads) {
        if (pad.id == id) {
            sample = pad.sample;
            return true;
        }
    }
    sample = PadSample();
    return false;
}

void HeadlessInputBackEnd::setKey(int key, bool down)
{
    if (key >= 0 && key < kKeyCount) {
        pendingKeys[key] = down;
    }
}

void HeadlessInputBackEnd::setMousePosition(int x, int y, bool inWindow)
{
    pending.x = x;
    pending.y = y;
    pending.inWindow = inWindow;
}

void HeadlessInputBackEnd::addMouseMotion(int dx, int dy, int wheel)
{
    pending.motionX += dx;
    pending.motionY += dy;
    pending.wheel += wheel;
}

void HeadlessInputBackEnd::setMouseButton(int button, bool down)
{
    if (button >= 0 && button < kMouseButtonCount) {
        pending.buttons[button] = down;
    }
}

uint32_t HeadlessInputBackEnd::addPad()
{
    Pad pad;
    // Ids count up from 1 and removal does not give one back, so 0 stays free to mean no pad.
    pad.id = nextPadId++;
    pendingPads.push_back(pad);
    return pad.id;
}

bool HeadlessInputBackEnd::removePad(uint32_t id)
{
    auto found =
        std::find_if(pendingPads.begin(), pendingPads.end(), [id](const Pad& pad) { return pad.id == id; });
    if (found == pendingPads.end()) {
        return false;
    }
    pendingPads.erase(found);
    return true;
}

// The pointer is good only until the list next grows or shrinks, so callers use it at once.
HeadlessInputBackEnd::Pad* HeadlessInputBackEnd::findPad(std::vector<Pad>& list, uint32_t id)
{
    for (Pad& pad : list) {
        if (pad.id == id) {
            return &pad;
        }
    }
    return nullptr;
}

void HeadlessInputBackEnd::setPadAxis(uint32_t id, int axis, int16_t value)
{
    Pad* pad = findPad(pendingPads, id);
    if (pad != nullptr && axis >= 0 && axis < kPadAxisCount) {
        pad->sample.axes[axis] = value;
    }
}

void HeadlessInputBackEnd::setPadButton(uint32_t id, int button, bool down)
{
    Pad* pad = findPad(pendingPads, id);
    if (pad != nullptr && button >= 0 && button < kPadButtonCount) {
        pad->sample.buttons[button] = down;
    }
}

} // namespace Platform
