#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkMessage.h"
#include "Networking/RuntimeIdPacket.h"

#include <cstdint>
#include <string>

// Events of the player characters and the tiktaks they use; the game event handler plays what
// each one means. The local-only types never go to the peer.

// A character landed hard (type 10): position, force, gateLeft, gateRight, gravitySign, runtimeId,
// tileKind; 33 bytes.
class HardLandingPacket : public NetworkMessage
{
public:
    HardLandingPacket() : NetworkMessage(MessageType::HardLanding) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    float force = 0.0f;
    // The cell kind landed on.
    int32_t tileKind = 0;
    Vector2 position;
    int32_t gateLeft = 0;
    int32_t gateRight = 0;
    float gravitySign = 0.0f;
    uint32_t runtimeId = 0;
};

// A character was landed upon (type 11, local only): runtimeId, reservedFlag; 6 bytes.
class LandedUponPacket : public NetworkMessage
{
public:
    LandedUponPacket() : NetworkMessage(MessageType::LandedUpon) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    // Always false as made.
    bool reservedFlag = false;
};

// A character launched by a tiktak (type 12, local only): runtimeId, force; 9 bytes.
class LaunchedFromTiktakPacket : public NetworkMessage
{
public:
    LaunchedFromTiktakPacket() : NetworkMessage(MessageType::LaunchedFromTiktak) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    float force = 0.0f;
};

// A character's movement flags (type 13, local only): runtimeId, airborne, moving; 7 bytes.
class MovementPacket : public NetworkMessage
{
public:
    MovementPacket() : NetworkMessage(MessageType::Movement) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    bool airborne = false;
    bool moving = false;
};

// A character jumped while carrying another (type 14, local only): its runtime id.
class JumpedWithBurdenPacket : public RuntimeIdPacket
{
public:
    JumpedWithBurdenPacket() : RuntimeIdPacket(MessageType::JumpedWithBurden) {}
    void apply(float dt) override;
};

// A character bumped its head (type 15, local only): runtimeId, position, force; 17 bytes.
class BumpedPacket : public NetworkMessage
{
public:
    BumpedPacket() : NetworkMessage(MessageType::Bumped) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    Vector2 position;
    float force = 0.0f;
};

// A character hit an inhabitant (type 16): hitterId, force, headed, finId; 14 bytes. The level man
// clears forLocalClient on the ones it makes.
class HitFinPacket : public NetworkMessage
{
public:
    HitFinPacket() : NetworkMessage(MessageType::HitFin) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t hitterId = 0;
    float force = 0.0f;
    bool headed = false;
    uint32_t finId = 0;
};

// A character died (type 17, meant for the peer): position, velocity, weight, characterIndex; 22
// bytes.
class DeathPacket : public NetworkMessage
{
public:
    DeathPacket() : NetworkMessage(MessageType::Death) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    Vector2 position;
    Vector2 velocity;
    float weight = 0.0f;
    // 0 Pim, 1 Lox, 2 Wuz, 4 none.
    uint8_t characterIndex = 4;
};

// Both characters made again (type 20, meant for the peer): pimPosition, loxPosition, pim, lox,
// hostCharacter, keepCamera; 27 bytes.
class RespawnPacket : public NetworkMessage
{
public:
    RespawnPacket() : NetworkMessage(MessageType::Respawn) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;
    // "Respawn pim: <pim> lox: <lox>".
    std::string toString() const override;

    Vector2 pimPosition;
    Vector2 loxPosition;
    // Runtime ids; -1 for no character.
    int32_t pim = -1;
    int32_t lox = -1;
    uint8_t hostCharacter = 4;
    bool keepCamera = false;
};

// A character waits for its death (type 21, local only): its runtime id.
class AwaitingDeathPacket : public RuntimeIdPacket
{
public:
    AwaitingDeathPacket() : RuntimeIdPacket(MessageType::AwaitingDeath) {}
    void apply(float dt) override;
};

// A tiktak launched (type 29, meant for the peer): y, leftX, rightX, force, landed, sequence; 19
// bytes.
class TikTakPacket : public NetworkMessage
{
public:
    TikTakPacket() : NetworkMessage(MessageType::TikTak) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    float y = 0.0f;
    float leftX = 0.0f;
    float rightX = 0.0f;
    float force = 0.0f;
    bool landed = false;
    uint8_t sequence = 0;
};

// The acknowledgement of a tiktak (type 30, meant for the peer): sequence; 2 bytes. Applying does
// nothing.
class TiktakReceivedPacket : public NetworkMessage
{
public:
    TiktakReceivedPacket() : NetworkMessage(MessageType::TiktakReceived) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    uint8_t sequence = 0;
};

// A failed tiktak jump (type 41, local only): runtimeId, leftX, rightX, y, gravitySign; 21 bytes.
class AttemptJumpTikTakPacket : public NetworkMessage
{
public:
    AttemptJumpTikTakPacket() : NetworkMessage(MessageType::AttemptJumpTikTak) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    float leftX = 0.0f;
    float rightX = 0.0f;
    float y = 0.0f;
    float gravitySign = 0.0f;
};

// Death effects without a removal (type 42, meant for the peer): runtimeId, position, mass,
// velocity; 25 bytes.
class FakeDeathPacket : public NetworkMessage
{
public:
    FakeDeathPacket() : NetworkMessage(MessageType::FakeDeath) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    Vector2 position;
    float mass = 0.0f;
    Vector2 velocity;
};
