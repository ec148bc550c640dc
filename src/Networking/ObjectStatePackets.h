#pragma once

#include "Foundation/Vector2.h"
#include "Networking/StatePacket.h"

#include <array>
#include <cstdint>
#include <string>

// View states of the player characters, collectables, inhabitants, level and secret men, totems and
// gravity leaks. The comments give the bytes each writes after the 6-byte header; a class without
// one is carried only in memory and writes the header alone.

class TukPacket : public StatePacket
{
public:
    TukPacket() : StatePacket(ObjectType::Tuk) {}

    bool wuzCrowned = false;
    bool wuzActive = false;
    Vector2 position;
    Vector2 velocity;
    // 0 Pim, 1 Lox, 2 Wuz; 4 until set.
    int32_t characterIndex = 4;
    bool inAir = false;
    bool onMount = false;
    uint32_t mountId = 0;
    Vector2 mountOffset;
    bool hasRiders = false;
    bool touchedInhabitant = false;
};

// 31 bytes: rollAngle, size, position, unfocused, facing, hasFocus, focusPosition, blink.
class InhabitantPacket : public StatePacket
{
public:
    InhabitantPacket() : StatePacket(ObjectType::Inhabitant) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    float rollAngle = 0.0f;
    float size = 0.0f;
    // The shake position while the inhabitant shakes, else the box centre.
    Vector2 position;
    bool unfocused = false;
    // +1 or −1.
    int32_t facing = 0;
    // The object the inhabitant looks at exists, at focusPosition (else (0, 0)).
    bool hasFocus = false;
    Vector2 focusPosition;
    // Shaking and far enough into the shake to blink.
    bool blink = false;
};

// 16 bytes: position, scale, rotationSpeed.
class DiamondPacket : public StatePacket
{
public:
    DiamondPacket() : StatePacket(ObjectType::Diamond) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    float scale = 0.0f;
    float rotationSpeed = 0.0f;
};

// 8 bytes: position.
class DiamondRainPacket : public StatePacket
{
public:
    DiamondRainPacket() : StatePacket(ObjectType::DiamondRain) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
};

// 12 bytes: position, scale.
class DiamondCorePacket : public StatePacket
{
public:
    DiamondCorePacket() : StatePacket(ObjectType::DiamondCore) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    float scale = 0.0f;
};

// Carried only in memory: the peer's level men follow their server states, so the view state never
// goes on the wire and its bytes are the header alone.
class LevelManPacket : public StatePacket
{
public:
    static constexpr size_t kEyeShapeValues = 18;

    LevelManPacket() : StatePacket(ObjectType::LevelMan) {}

    Vector2 position;
    Vector2 velocity;
    int32_t indexInFamily = 0;
    int32_t levelNumber = 0;
    int32_t family = 0;
    int32_t flip = 0;
    bool fixedEyes = false;
    bool inAir = false;
    std::string limboCode;
    bool hasRiders = false;
    bool bothPlayersAboard = false;
    // The eye shape's values in the order the level man fills them.
    std::array<float, kEyeShapeValues> eyeShape{};
};

// 12 bytes: position, danceStep.
class TotemPacket : public StatePacket
{
public:
    TotemPacket() : StatePacket(ObjectType::Totem) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    int32_t danceStep = 0;
};

// 17 bytes: radius, direction, hasContents, position.
class GravityLeakPacket : public StatePacket
{
public:
    GravityLeakPacket() : StatePacket(ObjectType::GravityLeak) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    float radius = 0.0f;
    // +1 or −1.
    float direction = 0.0f;
    // Some object has entered the leak.
    bool hasContents = false;
};

class GravityLeakSpawnerPacket : public StatePacket
{
public:
    GravityLeakSpawnerPacket() : StatePacket(ObjectType::GravityLeakSpawner) {}
};

// 8 bytes: position.
class TrinkPacket : public StatePacket
{
public:
    TrinkPacket() : StatePacket(ObjectType::Trink) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
};

// position, hasRiders, reserved, levelName, bothPlayersAboard, limbo, flip, index.
class SecretManPacket : public StatePacket
{
public:
    SecretManPacket() : StatePacket(ObjectType::SecretMan) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    Vector2 position;
    bool hasRiders = false;
    // Always 0.
    int32_t reserved = 0;
    int32_t index = 0;
    // The level the secret man leads to, or empty.
    std::string levelName;
    bool bothPlayersAboard = false;
    bool limbo = false;
    // 1 or −1.
    int32_t flip = 0;
};
