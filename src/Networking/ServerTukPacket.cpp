#include "Networking/ServerTukPacket.h"

#include "Foundation/Constants.h"
#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// The fields of a character state, formed into out (kBytes, or kMountedBytes on a mount).
void formCharacterState(const ServerTukPacket& tuk, float maxSpeed, uint8_t* out)
{
    out[0] = uint8_t(tuk.getType());
    out[1] = uint8_t(tuk.objectType);
    std::memcpy(out + 2, &tuk.runtimeId, 4);
    std::memcpy(out + 6, &tuk.position.x, 4);
    std::memcpy(out + 10, &tuk.position.y, 4);
    out[14] = quantizeToByte(tuk.velocity.x, -TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X);
    out[15] =
        quantizeToByte(tuk.velocity.y, -TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY);
    out[16] = quantizeToByte(tuk.jumpCancel, 0.0f, 1.0f);
    out[17] = ServerTukPacket::accelerationIndex(tuk.accelerationX);
    out[18] = quantizeToByte(tuk.maxSpeedX, 0.0f, maxSpeed);
    out[19] = packBools(tuk.frictionOn, tuk.onMount);
    if (tuk.onMount) {
        std::memcpy(out + ServerTukPacket::kBytes, &tuk.mountId, 4);
    }
}

} // namespace

void ServerTukPacket::write(NetworkBuffer& buffer) const
{
    const size_t size = onMount ? kMountedBytes : kBytes;
    const float maxSpeed = maxSpeedRange();
    if (uint8_t* out = buffer.reserveForWrite(size)) {
        formCharacterState(*this, maxSpeed, out);
        buffer.commitWrite(size);
        return;
    }
    // The fields as the writes of the header, the position and each value make them: every one that
    // fits goes in until the first that does not, which fails the buffer.
    uint8_t bytes[kMountedBytes];
    formCharacterState(*this, maxSpeed, bytes);
    static constexpr uint8_t kFieldSizes[] = {1, 1, 4, 8, 1, 1, 1, 1, 1, 1, 4};
    size_t at = 0;
    for (const uint8_t field : kFieldSizes) {
        if (at >= size) {
            break;
        }
        buffer.writeBytes(bytes + at, field);
        at += field;
    }
}

void ServerTukPacket::read(NetworkBuffer& buffer)
{
    const uint8_t* bytes = buffer.peek(kBytes);
    if (bytes == nullptr) {
        readFieldByField(buffer);
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    std::memcpy(&x, bytes + 6, 4);
    std::memcpy(&y, bytes + 10, 4);
    const uint8_t index = bytes[17];
    const uint8_t flags = bytes[19];
    const bool mounted = (flags & 2) != 0;
    // What the field reads would refuse: a position that is no finite number, the byte 255 in a
    // quantised value, an index past the table, flag bits no writer sets, a mount id cut off.
    if (!std::isfinite(x) || !std::isfinite(y) || bytes[14] == 255 || bytes[15] == 255 || bytes[16] == 255 ||
        bytes[18] == 255 || index >= kAccelerationSteps || flags > 3 ||
        (mounted && buffer.peek(kMountedBytes) == nullptr)) {
        readFieldByField(buffer);
        return;
    }
    // The header through the reads every state message makes (they cannot fail here), then the rest.
    ServerStatePacket::read(buffer);
    position = Vector2(x, y);
    velocity.x = dequantizeFromByte(bytes[14], -TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X);
    velocity.y =
        dequantizeFromByte(bytes[15], -TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY);
    jumpCancel = dequantizeFromByte(bytes[16], 0.0f, 1.0f);
    maxSpeedX = dequantizeFromByte(bytes[18], 0.0f, maxSpeedRange());
    accelerationX = accelerationTable()[index];
    unpackBools(flags, frictionOn, onMount);
    mountId = 0;
    if (mounted) {
        std::memcpy(&mountId, bytes + kBytes, 4);
    }
    buffer.skip((mounted ? kMountedBytes : kBytes) - 6);
}

void ServerTukPacket::readFieldByField(NetworkBuffer& buffer)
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
