#include "Networking/ServerStatePacket.h"

#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/StatePacket.h"

ServerStatePacket::ServerStatePacket(ObjectType objectType)
    : NetworkMessage(MessageType::ServerStateUpdate), objectType(objectType)
{
    setForLocalClient(false);
}

void ServerStatePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    buffer.writeUInt8(uint8_t(objectType));
    buffer.writeUInt32(runtimeId);
}

void ServerStatePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    objectType = ObjectType(buffer.readUInt8());
    runtimeId = buffer.readUInt32();
}

std::string ServerStatePacket::toString() const
{
    return describeStateMessage(getType(), objectType, runtimeId);
}

void ServerStatePacket::writeQuantized(NetworkBuffer& buffer, float value, float min, float max)
{
    buffer.writeUInt8(quantizeToByte(value, min, max));
}

float ServerStatePacket::readQuantized(NetworkBuffer& buffer, float min, float max)
{
    const uint8_t byte = buffer.readUInt8();
    if (byte == 255) {
        buffer.markFailed();
    }
    return dequantizeFromByte(byte, min, max);
}
