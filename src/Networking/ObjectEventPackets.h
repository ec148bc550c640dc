#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkMessage.h"
#include "Networking/RuntimeIdPacket.h"

#include <cstdint>
#include <string>

// Events of enemies, inhabitants, bubbles, crows and machines; the game event handler plays what
// each one means. The local-only types never go to the peer.

// A character's trail point (type 3, meant for the peer): one flags byte, then the position when
// there is one; 2 or 10 bytes. Bit 0 of the flags is hasPosition, bits 1-3 name character 0, 1 or 2,
// none of them character 4 (none). A byte naming two characters or with bits 4-7 set is no trail
// point a writer makes and fails the read.
class TrailPacket : public NetworkMessage
{
public:
    TrailPacket() : NetworkMessage(MessageType::Trail) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    // No position; the position becomes (0, 0).
    void setCharacterOnly(int32_t index);
    void setCharacterAndPosition(int32_t index, const Vector2& value);
    int32_t getCharacterIndex() const { return characterIndex; }
    const Vector2& getPosition() const { return position; }
    bool getHasPosition() const { return hasPosition; }

    // 0 Pim, 1 Lox, 2 Wuz, 4 none; the receiver ignores others.
    int32_t characterIndex = 4;
    Vector2 position;
    bool hasPosition = false;
};

// An enemy died (type 18, meant for the peer): diamondMultiplier (one byte), position, soulAnchor,
// velocity, soulPosition, mass, id, one flags byte; 43 bytes. The flags: bit 0 size kind 0, bit 1 size
// kind 1 (neither: 2, so a final boss's size kind 3 reads back as 2), bit 2 walker, bit 3
// releaseDiamonds, bit 4 rememberRemoval, bit 5 showDeathEffect, bit 6 finalBoss. A byte with bits 0
// and 1 both set or bit 7 set is none a writer makes and fails the read.
class EnemyDeathPacket : public NetworkMessage
{
public:
    EnemyDeathPacket() : NetworkMessage(MessageType::EnemyDeath) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;
    // "EnemyDeath id: <id>".
    std::string toString() const override;

    // 0-127 survive the trip; the byte reads back signed.
    int32_t diamondMultiplier = 0;
    Vector2 position;
    Vector2 soulAnchor;
    Vector2 soulPosition;
    float mass = 0.0f;
    Vector2 velocity;
    int32_t sizeKind = 0;
    bool walker = false;
    bool releaseDiamonds = false;
    // The enemy's runtime id.
    uint32_t id = 0;
    bool rememberRemoval = false;
    bool finalBoss = false;
    bool showDeathEffect = true;
};

// A named camera shake (type 24, local only): name, strength, duration, attenuation; 17 bytes plus
// the name.
class CameraShakePacket : public NetworkMessage
{
public:
    explicit CameraShakePacket(float strength = 0.0f);

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    std::string name;
    float strength = 0.0f;
    float duration = 0.0f;
    float attenuation = 0.0f;
};

// An inhabitant died (type 36, meant for the peer): reason (one byte), id, position, mass, size; 22
// bytes.
class FinDeathPacket : public NetworkMessage
{
public:
    FinDeathPacket() : NetworkMessage(MessageType::FinDeath) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;
    // "FinDeath id: <id> reason: <reason>".
    std::string toString() const override;

    // 0-255.
    int32_t reason = 1;
    // The inhabitant's runtime id.
    uint32_t id = 0;
    Vector2 position;
    float mass = 0.0f;
    float size = 0.0f;
};

// The huge crawler starts to pop (type 19, meant for the peer): its runtime id.
class HugeCrawlerPoppedPacket : public RuntimeIdPacket
{
public:
    HugeCrawlerPoppedPacket() : RuntimeIdPacket(MessageType::HugeCrawlerPopped) { setForLocalClient(false); }
    void apply(float dt) override;
};

// A machine group destroyed (type 25, meant for the peer): x, group; 9 bytes.
class MachineDestroyedPacket : public NetworkMessage
{
public:
    MachineDestroyedPacket() : NetworkMessage(MessageType::MachineDestroyed) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    float x = 0.0f;
    int32_t group = 0;
};

// An object starts dancing (type 28, meant for the peer): its runtime id.
class DancePacket : public RuntimeIdPacket
{
public:
    DancePacket() : RuntimeIdPacket(MessageType::Dance) { setForLocalClient(false); }
    void apply(float dt) override;
};

// A spawner's new bubble (type 34, meant for the peer): spawnerId, leakId; 9 bytes.
class SpawnBubblePacket : public NetworkMessage
{
public:
    SpawnBubblePacket() : NetworkMessage(MessageType::SpawnBubble) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t spawnerId = 0;
    uint32_t leakId = 0;
};

// A bubble is killed (type 35, meant for the peer): its runtime id.
class PopBubblePacket : public RuntimeIdPacket
{
public:
    PopBubblePacket() : RuntimeIdPacket(MessageType::PopBubble) { setForLocalClient(false); }
    void apply(float dt) override;
};

// A crow starts an attack (type 40, meant for the peer): runtimeId, bobOffset, home; 17 bytes.
class CrowAttackMessage : public NetworkMessage
{
public:
    CrowAttackMessage() : NetworkMessage(MessageType::CrowAttack) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t runtimeId = 0;
    float bobOffset = 0.0f;
    Vector2 home;
};
