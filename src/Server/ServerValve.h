#pragma once

#include "Server/ServerMachineComponent.h"

#include <cstdint>
#include <memory>

class Level;
class MachineComponentData;

// A valve of a machine (object type 15): a player character standing on its outer edge presses it,
// and its pressed amount rises to 1 over MACHINE_VALVE_PRESSED_TIMER_LENGTH seconds and falls back
// as fast once nobody stands on it. The edge is the top one on the normal side, the bottom one on
// the mirrored side. Main thread only.
class ServerValve : public ServerMachineComponent
{
public:
    ServerValve(Level* level, const MachineComponentData* data, int32_t runtimeId);

    void update(float dt) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;

    // A player character's box overlaps the strip 0.1 either side of the standing edge, short of its
    // ends by 0.1.
    bool isStoodOn() const;
    // 0 to 1; fully pressed exactly at 1.
    float getPressedAmount() const { return pressedAmount; }

private:
    float pressedAmount = 0.0f;
};
