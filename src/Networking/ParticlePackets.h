#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkMessage.h"

#include <array>
#include <cstdint>

// Particle messages (type 7): the server side's request for a visual effect, made by the particle
// packet factory and applied on the machine that made it. They never travel, so the message factory
// never rebuilds them; their bytes are defined all the same: the type byte, the 32-bit kind, then the
// subclass's fields. A palette coordinate is the column and row of a swatch of the level palette.

// The kind the maker sets (0 death, 1 shplutter, 2 tiktak, 3 split warp, 4 warp tile, 6 soul), then
// the subclass's fields.
class ParticlePacket : public NetworkMessage
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // Hands the packet to the registered particle packet receiver.
    void apply(float dt) override;

    uint32_t kind = 0;

protected:
    ParticlePacket() : NetworkMessage(MessageType::SpawnParticles) {}
};

// deathKind, position, mass, paletteCoordinate, velocity, size, flag: 37 bytes after the kind.
class DeathParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Which death effect, 0-14; 7 (a player's death) until the maker sets it.
    int32_t deathKind = 7;
    Vector2 position;
    float mass = 0.0f;
    Vector2i paletteCoordinate;
    Vector2 velocity;
    float size = 0.0f;
    // The crawler form of an enemy death.
    bool flag = false;
};

// cellMin, cellMax; the other values stay in memory.
class RegionParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2i cellMin;
    Vector2i cellMax;
    std::array<int32_t, 2> values{};
    std::array<float, 4> amounts{};
};

// subKind, position, paletteCoordinate, force.
class ShplutterParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Which shplutter effect, 0-2.
    int32_t subKind = 0;
    Vector2 position;
    Vector2i paletteCoordinate;
    float force = 0.0f;
};

// position.
class SmokeParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
};

// position, target, value.
class SoulParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    Vector2 target;
    float value = 0.0f;
};

// What the split-warp particle behaviour takes: vectorB (x, y), vectorA (x, y), valueA, valueB,
// valueC.
using SplitWarpSettings = std::array<float, 7>;

// position, subKind, paletteCoordinate, vectorA, valueA, valueB, valueC, vectorB.
class SplitWarpParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    SplitWarpSettings getSettings() const;

    Vector2 position;
    int32_t subKind = 0;
    Vector2i paletteCoordinate;
    // The two points of the split segment.
    Vector2 vectorA;
    float valueA = 0.0f;
    float valueB = 0.0f;
    float valueC = 0.0f;
    Vector2 vectorB;
};

// position, leftX, rightX, force, paletteCoordinate.
class TikTakParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    // The ends of the launching tiktak.
    float leftX = 0.0f;
    float rightX = 0.0f;
    float force = 0.0f;
    Vector2i paletteCoordinate;
};

// subKind, topLeft, bottomRight, paletteCoordinate, vertical.
class WarpTileParticlePacket : public ParticlePacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // The tile kind: 0 warp gate, 1 Pim's gate, 2 Lox's gate.
    int32_t subKind = 0;
    // Corners of the tile region.
    Vector2 topLeft;
    Vector2 bottomRight;
    Vector2i paletteCoordinate;
    // 1 when the region is at least as tall as it is wide, else 0.
    int32_t vertical = 0;
};
