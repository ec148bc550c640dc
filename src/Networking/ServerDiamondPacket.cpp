/*
 * Carries a diamond's state, with a mode byte that decides which fields follow it. A setter picks
 * the mode and fills that mode's fields; write and read branch on it in the same way, so a change
 * to one branch needs its twin changed too.
 */
#include "Networking/ServerDiamondPacket.h"

#include "Networking/NetworkBuffer.h"

void ServerDiamondPacket::setErupting(float eruptionTime, float angle)
{
    mode = 0;
    this->eruptionTime = eruptionTime;
    this->angle = angle;
}

void ServerDiamondPacket::setLaunched(float scale, const Vector2& position, const Vector2& velocity)
{
    mode = 1;
    this->scale = scale;
    this->position = position;
    this->velocity = velocity;
}

void ServerDiamondPacket::setFree()
{
    // Earlier eruption or launch values stay in the members but are no longer written.
    mode = 2;
}

void ServerDiamondPacket::getEruption(float& eruptionTime, float& angle) const
{
    // The mode is not checked here, so callers look at it first.
    eruptionTime = this->eruptionTime;
    angle = this->angle;
}

void ServerDiamondPacket::getLaunch(float& scale, Vector2& position, Vector2& velocity) const
{
    scale = this->scale;
    position = this->position;
    velocity = this->velocity;
}

void ServerDiamondPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    buffer.writeUInt8(mode);
    if (mode == 0) {
        buffer.writeFloat(eruptionTime);
        buffer.writeFloat(angle);
    } else if (mode == 1) {
        buffer.writeFloat(scale);
        buffer.writeVector2(position);
        buffer.writeVector2(velocity);
    }
}

void ServerDiamondPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    // Must be read before the rest, since it decides how many bytes follow. Fields of other modes
    // keep their earlier values.
    mode = buffer.readUInt8();
    if (mode == 0) {
        eruptionTime = buffer.readFloat();
        angle = buffer.readFloat();
    } else if (mode == 1) {
        scale = buffer.readFloat();
        position = buffer.readVector2();
        velocity = buffer.readVector2();
    }
}
