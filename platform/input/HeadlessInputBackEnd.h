#pragma once

#include "input/InputBackEnd.h"

#include <vector>

namespace Platform {

// An input back-end without devices that a test or an automated run feeds: set keys, move the
// mouse, plug pads in and out. What was set is seen from the next update on, as with real devices.
// Main thread only.
class HeadlessInputBackEnd final : public InputBackEnd
{
public:
    void update() override;
    bool isKeyDown(int key) const override;
    MouseSample getMouse() const override { return mouse; }
    int getPadCount() const override { return static_cast<int>(pads.size()); }
    uint32_t getPadId(int index) const override;
    bool getPad(uint32_t id, PadSample& sample) const override;

    // Ignored for key numbers out of range.
    void setKey(int key, bool down);
    void setMousePosition(int x, int y, bool inWindow);
    // Adds motion and wheel notches reported by the next update.
    void addMouseMotion(int dx, int dy, int wheel);
    // Ignored for buttons out of range.
    void setMouseButton(int button, bool down);
    // Plugs a new pad in; its id.
    uint32_t addPad();
    // Pulls a pad out; false when no pad has that id.
    bool removePad(uint32_t id);
    // Ignored for an unknown id or an axis or button out of range.
    void setPadAxis(uint32_t id, int axis, int16_t value);
    void setPadButton(uint32_t id, int button, bool down);

private:
    struct Pad
    {
        uint32_t id = 0;
        PadSample sample;
    };
    Pad* findPad(std::vector<Pad>& list, uint32_t id);

    bool pendingKeys[kKeyCount] = {};
    bool keys[kKeyCount] = {};
    MouseSample pending;
    MouseSample mouse;
    // What the next update publishes, and what queries answer from.
    std::vector<Pad> pendingPads;
    std::vector<Pad> pads;
    uint32_t nextPadId = 1;
};

} // namespace Platform
