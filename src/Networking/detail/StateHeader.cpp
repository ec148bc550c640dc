#include "Networking/detail/StateHeader.h"

#include "Networking/NetworkBuffer.h"

void writeStateHeader(NetworkBuffer& buffer, ObjectType objectType, uint32_t runtimeId)
{
    buffer.writeUInt8(uint8_t(objectType));
    buffer.writeUInt32(runtimeId);
}

void readStateHeader(NetworkBuffer& buffer, ObjectType& objectType, uint32_t& runtimeId)
{
    objectType = ObjectType(buffer.readUInt8());
    runtimeId = buffer.readUInt32();
}

std::string describeStateMessage(MessageType type, ObjectType objectType, uint32_t runtimeId)
{
    return std::string(NetworkMessage::messageTypeToString(type)) + " " + objectTypeToString(objectType) +
           " id: " + std::to_string(runtimeId);
}
