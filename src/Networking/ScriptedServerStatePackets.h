#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerStatePacket.h"

#include <cstdint>
#include <memory>

// Server states of the scripted objects. Each carries the object's script state as a nested buffer
// right after the header (its own two-byte length, then its payload), then the physics fields listed.
// A packet without a script state writes an empty block.

// scriptState, position, velocity, accelerationX, maxSpeedX.
class ServerBouncerPacket : public ServerStatePacket
{
public:
    ServerBouncerPacket() : ServerStatePacket(ObjectType::Bouncer) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    Vector2 velocity;
    // The box's current horizontal acceleration and its horizontal speed limit.
    float accelerationX = 0.0f;
    float maxSpeedX = 0.0f;
    std::unique_ptr<NetworkBuffer> scriptState;
};

// scriptState, position, velocityX, accelerationX, maxSpeedX.
class ServerWalkerPacket : public ServerStatePacket
{
public:
    ServerWalkerPacket() : ServerStatePacket(ObjectType::Walker) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    float velocityX = 0.0f;
    float accelerationX = 0.0f;
    float maxSpeedX = 0.0f;
    std::unique_ptr<NetworkBuffer> scriptState;
};

// scriptState, position, velocity, accelerationX, maxSpeedX, wavePhase.
class ServerCrowPacket : public ServerStatePacket
{
public:
    ServerCrowPacket() : ServerStatePacket(ObjectType::Crow) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    Vector2 velocity;
    float accelerationX = 0.0f;
    float maxSpeedX = 0.0f;
    // Phase of the crow's sine-wave flight.
    float wavePhase = 0.0f;
    std::unique_ptr<NetworkBuffer> scriptState;
};

// scriptState, position, velocity, accelerationX, maxSpeedX, mountId.
class ServerLevelManPacket : public ServerStatePacket
{
public:
    ServerLevelManPacket() : ServerStatePacket(ObjectType::LevelMan) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Relative to its mount when it stands on one.
    Vector2 position;
    Vector2 velocity;
    float accelerationX = 0.0f;
    float maxSpeedX = 0.0f;
    // −1 when it rides nothing.
    int32_t mountId = -1;
    std::unique_ptr<NetworkBuffer> scriptState;
};

// The header alone.
class ServerSecretManPacket : public ServerStatePacket
{
public:
    ServerSecretManPacket() : ServerStatePacket(ObjectType::SecretMan) {}
};
