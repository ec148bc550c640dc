#include "Networking/ServerStatePacket.h"

#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"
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
