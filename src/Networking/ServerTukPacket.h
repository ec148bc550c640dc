#pragma once

#include "Foundation/Vector2.h"
#include "Networking/ServerStatePacket.h"

#include <array>
#include <cstdint>

// The player character's server state, 20 bytes (24 on a mount):
//   6  position (two floats; the offset from the mount when onMount)
//   14 velocity x, quantised over ±TUKPHYSICS_FLOW_MAX_SPEED_X
//   15 velocity y, quantised over ±TUKPHYSICS_FLOW_TERMINAL_VELOCITY
//   16 jumpCancel, quantised over 0..1
//   17 accelerationX as an index into the acceleration table
//   18 maxSpeedX, quantised over 0..TUKPHYSICS_MAX_SPEED_X (0..TUKPHYSICS_FLOW_MAX_SPEED_X in flow mode)
//   19 flags: bit 0 frictionOn, bit 1 onMount
//   20 mountId, only when onMount
class ServerTukPacket : public ServerStatePacket
{
public:
    static constexpr size_t kAccelerationSteps = 5;

    // The first one constructed builds the acceleration table from the constants.
    ServerTukPacket();
    // The message is formed whole and written with one bounds check; a buffer without room for all
    // of it takes the fields one at a time, as far as they fit, as every message's writer does.
    void write(NetworkBuffer& buffer) const override;
    // A whole message of values a writer sends is checked and read in one piece; any other (too short,
    // a value no writer sends) is read one field at a time, so a failed read leaves the fields as the
    // reads of every message do.
    void read(NetworkBuffer& buffer) override;

    // −a, −a × m, 0, a × m, a with a = TUKPHYSICS_MAX_SPEED_X / TUKPHYSICS_SECONDS_TO_MAX_SPEED and
    // m = TUKPHYSICS_AIR_ACCELERATION_MODIFIER, as they stood when the table was built.
    static const std::array<float, kAccelerationSteps>& accelerationTable();
    // The first entry within 1% of the value (of the smaller magnitude, so only 0 matches 0); else 4
    // for a value of 0 or more, 0 for a negative one.
    static uint8_t accelerationIndex(float value);

    // Whether the in-game state runs in flow mode, which widens the speed limit's range; null (the
    // start) means it does not.
    using FlowModeQuery = bool (*)();
    static void setFlowModeQuery(FlowModeQuery query);

    // Bytes of the message off a mount and on one.
    static constexpr size_t kBytes = 20;
    static constexpr size_t kMountedBytes = 24;

    Vector2 position;
    Vector2 velocity;
    float accelerationX = 0.0f;
    // The box's air friction factor is not 1: the character brakes.
    bool frictionOn = false;
    float maxSpeedX = 0.0f;
    bool onMount = false;
    uint32_t mountId = 0;
    // The part of the jump-cancel time already used while a jump runs, 1 when none runs.
    float jumpCancel = 0.0f;

private:
    void readFieldByField(NetworkBuffer& buffer);
};
