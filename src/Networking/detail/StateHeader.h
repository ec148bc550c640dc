#pragma once

#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"

#include <cstdint>
#include <string>

class NetworkBuffer;

// The part both state message families share after the type byte: the object type byte and the
// 32-bit runtime id.
void writeStateHeader(NetworkBuffer& buffer, ObjectType objectType, uint32_t runtimeId);
void readStateHeader(NetworkBuffer& buffer, ObjectType& objectType, uint32_t& runtimeId);

// "<message type> <object type> id: <runtime id>", the log line of both families.
std::string describeStateMessage(MessageType type, ObjectType objectType, uint32_t runtimeId);
