/*
 * Adds the runtime id after the base message's fields; write and read must keep the same order.
 */
#include "Networking/RuntimeIdPacket.h"

#include "Networking/NetworkBuffer.h"

void RuntimeIdPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    buffer.writeUInt32(runtimeId);
}

void RuntimeIdPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    runtimeId = buffer.readUInt32();
}
