#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>

// The menus' view of the pads: which of pads 0..3 are connected (as PadInputManager last read
// them). Main thread only.
class GamepadManager : public Singleton<GamepadManager>
{
public:
    GamepadManager() = default;
    bool isPadConnected(int32_t pad) const;
    // Nothing to do: PadInputManager reads the pads.
    void update() {}
};
