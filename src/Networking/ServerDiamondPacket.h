#pragma once

#include "Foundation/Vector2.h"
#include "Networking/ServerStatePacket.h"

#include <cstdint>

// The diamond's server state. After the header the mode byte, then by mode:
//   0 erupting          eruptionTime, angle
//   1 free and launched scale, position, velocity
//   2 otherwise         nothing (as any other mode)
class ServerDiamondPacket : public ServerStatePacket
{
public:
    // Mode 2.
    ServerDiamondPacket() : ServerStatePacket(ObjectType::Diamond) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    void setErupting(float eruptionTime, float angle);
    void setLaunched(float scale, const Vector2& position, const Vector2& velocity);
    void setFree();
    void getEruption(float& eruptionTime, float& angle) const;
    void getLaunch(float& scale, Vector2& position, Vector2& velocity) const;

    uint8_t mode = 2;
    float eruptionTime = 0.0f;
    float angle = 0.0f;
    float scale = 0.0f;
    Vector2 position;
    Vector2 velocity;
};
