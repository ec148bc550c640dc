#include "Networking/ScriptedServerStatePackets.h"

namespace {

void writeScriptState(NetworkBuffer& buffer, const std::unique_ptr<NetworkBuffer>& scriptState)
{
    if (scriptState != nullptr) {
        buffer.writeBuffer(*scriptState);
    } else {
        // An empty block: its two-byte length 0.
        buffer.writeUInt8(0);
        buffer.writeUInt8(0);
    }
}

} // namespace

void ServerBouncerPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeScriptState(buffer, scriptState);
    buffer.writeVector2(position);
    buffer.writeVector2(velocity);
    buffer.writeFloat(accelerationX);
    buffer.writeFloat(maxSpeedX);
}

void ServerBouncerPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    scriptState = buffer.readBuffer();
    position = buffer.readVector2();
    velocity = buffer.readVector2();
    accelerationX = buffer.readFloat();
    maxSpeedX = buffer.readFloat();
}

void ServerWalkerPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeScriptState(buffer, scriptState);
    buffer.writeVector2(position);
    buffer.writeFloat(velocityX);
    buffer.writeFloat(accelerationX);
    buffer.writeFloat(maxSpeedX);
}

void ServerWalkerPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    scriptState = buffer.readBuffer();
    position = buffer.readVector2();
    velocityX = buffer.readFloat();
    accelerationX = buffer.readFloat();
    maxSpeedX = buffer.readFloat();
}

void ServerCrowPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeScriptState(buffer, scriptState);
    buffer.writeVector2(position);
    buffer.writeVector2(velocity);
    buffer.writeFloat(accelerationX);
    buffer.writeFloat(maxSpeedX);
    buffer.writeFloat(wavePhase);
}

void ServerCrowPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    scriptState = buffer.readBuffer();
    position = buffer.readVector2();
    velocity = buffer.readVector2();
    accelerationX = buffer.readFloat();
    maxSpeedX = buffer.readFloat();
    wavePhase = buffer.readFloat();
}

void ServerLevelManPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeScriptState(buffer, scriptState);
    buffer.writeVector2(position);
    buffer.writeVector2(velocity);
    buffer.writeFloat(accelerationX);
    buffer.writeFloat(maxSpeedX);
    buffer.writeUInt32(uint32_t(mountId));
}

void ServerLevelManPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    scriptState = buffer.readBuffer();
    position = buffer.readVector2();
    velocity = buffer.readVector2();
    accelerationX = buffer.readFloat();
    maxSpeedX = buffer.readFloat();
    mountId = int32_t(buffer.readUInt32());
}
