#include "Networking/ServerTukPacket.h"

#include "Foundation/Constants.h"
#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

ServerTukPacket::FlowModeQuery flowModeQuery = nullptr;

float maxSpeedRange()
{
    return flowModeQuery != nullptr && flowModeQuery() ? TUKPHYSICS_FLOW_MAX_SPEED_X : TUKPHYSICS_MAX_SPEED_X;
}

} // namespace

ServerTukPacket::ServerTukPacket() : ServerStatePacket(ObjectType::Tuk)
{
    accelerationTable();
}

const std::array<float, ServerTukPacket::kAccelerationSteps>& ServerTukPacket::accelerationTable()
{
    static const std::array<float, kAccelerationSteps> table = [] {
        const float a = TUKPHYSICS_MAX_SPEED_X / TUKPHYSICS_SECONDS_TO_MAX_SPEED;
        const float m = TUKPHYSICS_AIR_ACCELERATION_MODIFIER;
        return std::array<float, kAccelerationSteps>{-a, -a * m, 0.0f, a * m, a};
    }();
    return table;
}

uint8_t ServerTukPacket::accelerationIndex(float value)
{
    const std::array<float, kAccelerationSteps>& table = accelerationTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const float entry = table[i];
        if (std::fabs(value - entry) <= 0.01f * std::min(std::fabs(value), std::fabs(entry))) {
            return uint8_t(i);
        }
    }
    return value >= 0.0f ? 4 : 0;
}

void ServerTukPacket::setFlowModeQuery(FlowModeQuery query)
{
    flowModeQuery = query;
}

void ServerTukPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    buffer.writeVector2(position);
    writeQuantized(buffer, velocity.x, -TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X);
    writeQuantized(buffer, velocity.y, -TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY);
    writeQuantized(buffer, jumpCancel, 0.0f, 1.0f);
    buffer.writeUInt8(accelerationIndex(accelerationX));
    writeQuantized(buffer, maxSpeedX, 0.0f, maxSpeedRange());
    buffer.writeUInt8(packBools(frictionOn, onMount));
    if (onMount) {
        buffer.writeUInt32(mountId);
    }
}

void ServerTukPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    position = buffer.readVector2();
    velocity.x = readQuantized(buffer, -TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X);
    velocity.y = readQuantized(buffer, -TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY);
    jumpCancel = readQuantized(buffer, 0.0f, 1.0f);
    const uint8_t index = buffer.readUInt8();
    maxSpeedX = readQuantized(buffer, 0.0f, maxSpeedRange());
    const uint8_t flags = buffer.readUInt8();
    // An index past the table, or flag bits no writer sets, is no state of ours.
    if (index >= kAccelerationSteps || flags > 3) {
        buffer.markFailed();
        return;
    }
    accelerationX = accelerationTable()[index];
    unpackBools(flags, frictionOn, onMount);
    mountId = onMount ? buffer.readUInt32() : 0;
}
