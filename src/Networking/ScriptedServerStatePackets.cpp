/*
 * Writes and reads the states of scripted objects: the base header, then the script state as a
 * nested buffer, then physics values. Bouncers, crows and level men share writeMotion and
 * readMotion; the walker spells out its own fields. The data has no field tags, so each read must
 * mirror its write exactly.
 */
#include "Networking/ScriptedServerStatePackets.h"

namespace {

void writeScriptState(NetworkBuffer& buffer, const std::unique_ptr<NetworkBuffer>& scriptState)
{
    if (scriptState != nullptr) {
        buffer.writeBuffer(*scriptState);
    } else {
        // An empty block: its two-byte length 0.
        buffer.writeUInt8(0);
        // Zero in both bytes reads the same in either byte order.
        buffer.writeUInt8(0);
    }
}

// The run of fields that bouncers, crows and level men share, in their wire order.
template <class Packet> void writeMotion(NetworkBuffer& buffer, const Packet& packet)
{
    // Works on any packet type with these five member names; a change here alters three messages
    // at once, and readMotion must follow.
    writeScriptState(buffer, packet.scriptState);
    buffer.writeVector2(packet.position);
    buffer.writeVector2(packet.velocity);
    buffer.writeFloat(packet.accelerationX);
    buffer.writeFloat(packet.maxSpeedX);
}

template <class Packet> void readMotion(NetworkBuffer& buffer, Packet& packet)
{
    // The packet takes ownership of the new buffer, and a script state it held before is
    // destroyed.
    packet.scriptState = buffer.readBuffer();
    packet.position = buffer.readVector2();
    packet.velocity = buffer.readVector2();
    packet.accelerationX = buffer.readFloat();
    packet.maxSpeedX = buffer.readFloat();
}

} // namespace

void ServerBouncerPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeMotion(buffer, *this);
}

void ServerBouncerPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    readMotion(buffer, *this);
}

void ServerWalkerPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeScriptState(buffer, scriptState);
    buffer.writeVector2(position);
    // A walker sends its horizontal velocity alone, one float where writeMotion sends a vector, so
    // the shared helpers do not fit.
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
    writeMotion(buffer, *this);
    buffer.writeFloat(wavePhase);
}

void ServerCrowPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    readMotion(buffer, *this);
    wavePhase = buffer.readFloat();
}

void ServerLevelManPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeMotion(buffer, *this);
    // The cast keeps the bits: -1 travels as 4294967295, and the cast in read turns it back into
    // -1.
    buffer.writeUInt32(uint32_t(mountId));
}

void ServerLevelManPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    readMotion(buffer, *this);
    mountId = int32_t(buffer.readUInt32());
}
