/*
 * Builds the log text of a state message from its two type names and its id in decimal.
 */
#include "Networking/detail/StateHeader.h"

std::string describeStateMessage(MessageType type, ObjectType objectType, uint32_t runtimeId)
{
    return std::string(NetworkMessage::messageTypeToString(type)) + " " + objectTypeToString(objectType) +
           " id: " + std::to_string(runtimeId);
}
