#pragma once

#include "Networking/NetworkMessage.h"

#include <cstdint>

// The messages that name one server object and nothing more: the type byte, then the object's 32-bit
// runtime id (the same on both machines).
class RuntimeIdPacket : public NetworkMessage
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    uint32_t runtimeId = 0;

protected:
    explicit RuntimeIdPacket(MessageType type) : NetworkMessage(type) {}
};
