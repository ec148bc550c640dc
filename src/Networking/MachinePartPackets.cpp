/*
 * Defines the byte layout of the machine part states. Each class writes its base class's fields
 * first and then its own, and read mirrors that sequence exactly. The format has no field names,
 * so a field added or moved in a write must change in the matching read too.
 */
#include "Networking/MachinePartPackets.h"

#include "Networking/NetworkBuffer.h"

void MachinePartPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeString(modelName);
    buffer.writeVector2(cellCentre);
    buffer.writeVector2(cellSize);
    buffer.writeString(theme);
}

void MachinePartPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    modelName = buffer.readString();
    cellCentre = buffer.readVector2();
    cellSize = buffer.readVector2();
    theme = buffer.readString();
}

void MachinePacket::write(NetworkBuffer& buffer) const
{
    MachinePartPacket::write(buffer);
    // The wire order differs from the order of declaration: smokeOffset and smokeParticleAmount go
    // before smokeEnabled.
    buffer.writeFloat(reservedFloat);
    buffer.writeVector2(smokeOffset);
    // The sign survives the unsigned trip: -1 is sent as 0xFFFFFFFF and read casts it back to -1.
    buffer.writeUInt32(uint32_t(smokeParticleAmount));
    buffer.writeUInt8(smokeEnabled);
    buffer.writeFloat(smokeSpawnRange);
    buffer.writeUInt8(groupValveFullyPressed);
}

void MachinePacket::read(NetworkBuffer& buffer)
{
    MachinePartPacket::read(buffer);
    reservedFloat = buffer.readFloat();
    smokeOffset = buffer.readVector2();
    smokeParticleAmount = int32_t(buffer.readUInt32());
    smokeEnabled = buffer.readUInt8();
    smokeSpawnRange = buffer.readFloat();
    groupValveFullyPressed = buffer.readUInt8();
}

void ValvePacket::write(NetworkBuffer& buffer) const
{
    MachinePartPacket::write(buffer);
    buffer.writeBool(pressed);
}

void ValvePacket::read(NetworkBuffer& buffer)
{
    MachinePartPacket::read(buffer);
    pressed = buffer.readBool();
}
