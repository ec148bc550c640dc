/*
 * Defines the byte layout of the particle messages and how they take effect. Writing and reading
 * both run from the base class down, so the type and kind come before the subclass's fields.
 * Fields are told apart by position alone, so each read must list them in the order of its write.
 * The subclasses share one apply, which passes the packet to the registered receiver.
 */
#include "Networking/ParticlePackets.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/ParticlePacketReceiver.h"
#include "Networking/detail/FieldIo.h"

void ParticlePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    buffer.writeUInt32(kind);
}

void ParticlePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    kind = buffer.readUInt32();
}

// The frame time is unused, as the effect is requested once per call. With no receiver registered
// the packet does nothing.
void ParticlePacket::apply(float)
{
    if (ParticlePacketReceiver* receiver = ParticlePacketReceiver::get()) {
        receiver->createFromPacket(*this);
    }
}

void DeathParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    // The order fixes the layout: 4 + 8 + 4 + 8 + 8 + 4 + 1 = 37 bytes.
    writeFields(buffer, deathKind, position, mass, paletteCoordinate, velocity, size, flag);
}

void DeathParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, deathKind, position, mass, paletteCoordinate, velocity, size, flag);
}

void RegionParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    writeFields(buffer, cellMin, cellMax);
}

void RegionParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    // values and amounts are not in the bytes, so they keep whatever this object held before.
    readFields(buffer, cellMin, cellMax);
}

void ShplutterParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    writeFields(buffer, subKind, position, paletteCoordinate, force);
}

void ShplutterParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, subKind, position, paletteCoordinate, force);
}

void SmokeParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    writeFields(buffer, position);
}

void SmokeParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, position);
}

void SoulParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    writeFields(buffer, position, target, value);
}

void SoulParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, position, target, value);
}

void SplitWarpParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    writeFields(buffer, position, subKind, paletteCoordinate, vectorA, valueA, valueB, valueC, vectorB);
}

void SplitWarpParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, position, subKind, paletteCoordinate, vectorA, valueA, valueB, valueC, vectorB);
}

SplitWarpSettings SplitWarpParticlePacket::getSettings() const
{
    // vectorB comes first here, unlike in the bytes: vectorB (1, 2), vectorA (3, 4) and values 5,
    // 6, 7 give 1 to 7 in order.
    return {vectorB.x, vectorB.y, vectorA.x, vectorA.y, valueA, valueB, valueC};
}

void TikTakParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    // position is sent along with the ends, so a reader need not work out the middle.
    writeFields(buffer, position, leftX, rightX, force, paletteCoordinate);
}

void TikTakParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, position, leftX, rightX, force, paletteCoordinate);
}

void WarpTileParticlePacket::write(NetworkBuffer& buffer) const
{
    ParticlePacket::write(buffer);
    // vertical goes out as a 32-bit number, not as a one-byte flag.
    writeFields(buffer, subKind, topLeft, bottomRight, paletteCoordinate, vertical);
}

void WarpTileParticlePacket::read(NetworkBuffer& buffer)
{
    ParticlePacket::read(buffer);
    readFields(buffer, subKind, topLeft, bottomRight, paletteCoordinate, vertical);
}
