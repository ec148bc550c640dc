/*
 * Writes view states into a NetworkBuffer and reads them back. Each write lets StatePacket put
 * down the header first and then appends its own fields, and the matching read takes them in the
 * same order. The bytes don't mark where a field begins, so a change of order or type on one side
 * has to be made on the other too, or the values after it come out wrong.
 */
#include "Networking/ObjectStatePackets.h"

#include "Networking/NetworkBuffer.h"

void InhabitantPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeFloat(rollAngle);
    buffer.writeFloat(size);
    buffer.writeVector2(position);
    buffer.writeBool(unfocused);
    // The cast keeps the bits: a facing of −1 travels as 0xFFFFFFFF, and the cast back to int32_t
    // in read makes it −1 again.
    buffer.writeUInt32(uint32_t(facing));
    buffer.writeBool(hasFocus);
    // Written even when hasFocus is false, which keeps the size fixed: 4 + 4 + 8 + 1 + 4 + 1 + 8 +
    // 1 = 31 bytes.
    buffer.writeVector2(focusPosition);
    buffer.writeBool(blink);
}

void InhabitantPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    rollAngle = buffer.readFloat();
    size = buffer.readFloat();
    position = buffer.readVector2();
    unfocused = buffer.readBool();
    facing = int32_t(buffer.readUInt32());
    hasFocus = buffer.readBool();
    focusPosition = buffer.readVector2();
    blink = buffer.readBool();
}

void DiamondPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
    buffer.writeFloat(scale);
    buffer.writeFloat(rotationSpeed);
}

void DiamondPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
    scale = buffer.readFloat();
    rotationSpeed = buffer.readFloat();
}

void DiamondRainPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
}

void DiamondRainPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
}

void DiamondCorePacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
    buffer.writeFloat(scale);
}

void DiamondCorePacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
    scale = buffer.readFloat();
}

void TotemPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
    buffer.writeUInt32(uint32_t(danceStep));
}

void TotemPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
    danceStep = int32_t(buffer.readUInt32());
}

void GravityLeakPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    // The wire order is not the order of the declarations: position is declared first but goes
    // last, after 4 + 4 + 1 bytes.
    buffer.writeFloat(radius);
    buffer.writeFloat(direction);
    buffer.writeBool(hasContents);
    buffer.writeVector2(position);
}

void GravityLeakPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    radius = buffer.readFloat();
    direction = buffer.readFloat();
    hasContents = buffer.readBool();
    position = buffer.readVector2();
}

void TrinkPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
}

void TrinkPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
}

void SecretManPacket::write(NetworkBuffer& buffer) const
{
    StatePacket::write(buffer);
    buffer.writeVector2(position);
    buffer.writeBool(hasRiders);
    buffer.writeUInt32(uint32_t(reserved));
    // The one field here of variable length. The flags, flip and index behind it have no fixed
    // offset and can be reached only by reading the name first.
    buffer.writeString(levelName);
    buffer.writeBool(bothPlayersAboard);
    buffer.writeBool(limbo);
    buffer.writeUInt32(uint32_t(flip));
    // Declared before levelName but sent last; read follows this order.
    buffer.writeUInt32(uint32_t(index));
}

void SecretManPacket::read(NetworkBuffer& buffer)
{
    StatePacket::read(buffer);
    position = buffer.readVector2();
    hasRiders = buffer.readBool();
    reserved = int32_t(buffer.readUInt32());
    levelName = buffer.readString();
    bothPlayersAboard = buffer.readBool();
    limbo = buffer.readBool();
    flip = int32_t(buffer.readUInt32());
    index = int32_t(buffer.readUInt32());
}
