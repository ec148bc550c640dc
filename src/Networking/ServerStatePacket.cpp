/*
 * Writes and reads the opening of a server state message, the base message first and then the
 * object type and runtime id; subclass readers call read before taking their own fields.
 */
#include "Networking/ServerStatePacket.h"

#include "Networking/detail/StateHeader.h"

ServerStatePacket::ServerStatePacket(ObjectType objectType)
    : NetworkMessage(MessageType::ServerStateUpdate), objectType(objectType)
{
    setForLocalClient(false);
}

void ServerStatePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeStateHeader(buffer, objectType, runtimeId);
}

void ServerStatePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readStateHeader(buffer, objectType, runtimeId);
}

std::string ServerStatePacket::toString() const
{
    return describeStateMessage(getType(), objectType, runtimeId);
}
