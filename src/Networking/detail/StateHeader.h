#pragma once

#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"

#include <cstdint>
#include <string>

// The part both state message families share after the type byte: the object type byte and the
// 32-bit runtime id. Inline, as every state message starts with it.
inline void writeStateHeader(NetworkBuffer& buffer, ObjectType objectType, uint32_t runtimeId)
{
    buffer.writeUInt8(uint8_t(objectType));
    buffer.writeUInt32(runtimeId);
}

inline void readStateHeader(NetworkBuffer& buffer, ObjectType& objectType, uint32_t& runtimeId)
{
    objectType = ObjectType(buffer.readUInt8());
    runtimeId = buffer.readUInt32();
}

// "<message type> <object type> id: <runtime id>", the log line of both families.
std::string describeStateMessage(MessageType type, ObjectType objectType, uint32_t runtimeId);
