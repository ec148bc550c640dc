#pragma once

#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"

#include <cstdint>
#include <string>

// An object's simulation state for the peer's server object with the same runtime id (message type
// 1); applying it on the client side does nothing, the server hands it on. Starts with the same
// 6-byte header as a StatePacket. Used as it stands for the objects whose state is their header alone
// (gravity leak spawners, machines, valves). Meant for the peer from construction.
class ServerStatePacket : public NetworkMessage
{
public:
    explicit ServerStatePacket(ObjectType objectType = ObjectType::Tuk);

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // "ServerStateUpdate <object type> id: <runtime id>".
    std::string toString() const override;

    ObjectType objectType;
    uint32_t runtimeId = 0;
    // Set by the sending object when this state goes out ahead of its rate (a contact, a change of
    // input, a new rate, a state sent at once). It stays on this machine: it is never written.
    bool forced = false;

protected:
    // A quantised field: one byte over min..max. The byte 255, which no writer makes, fails the read,
    // so every message read writes back to the same bytes. Inline, as every state message has several.
    static void writeQuantized(NetworkBuffer& buffer, float value, float min, float max)
    {
        buffer.writeUInt8(quantizeToByte(value, min, max));
    }
    static float readQuantized(NetworkBuffer& buffer, float min, float max);
};

inline float ServerStatePacket::readQuantized(NetworkBuffer& buffer, float min, float max)
{
    const uint8_t byte = buffer.readUInt8();
    if (byte == 255) {
        buffer.markFailed();
    }
    return dequantizeFromByte(byte, min, max);
}
