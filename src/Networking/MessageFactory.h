#pragma once

#include <memory>
#include <vector>

class NetworkBuffer;
class NetworkMessage;

// Rebuilds the message at the buffer's read position from its type byte (and, for state messages,
// its object type byte) and leaves the position just past it. Null for a type or object type without
// a class that is built from bytes, and for a message whose bytes end early or hold a value no writer
// makes. The caller owns the result. Main thread only.
std::unique_ptr<NetworkMessage> createMessage(NetworkBuffer& buffer);

// Applies the messages in list order with the frame time in seconds; deletes none.
void applyMessages(const std::vector<NetworkMessage*>& messages, float dt);
