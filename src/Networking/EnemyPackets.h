#pragma once

#include "Foundation/Vector2.h"
#include "Networking/StatePacket.h"

#include <cstdint>

// View states of the enemies, carried only in memory from the server object to the client object of
// the same machine (their peers follow server states): on the wire they are the header alone.

// Fields every enemy's view state has.
class EnemyPacket : public StatePacket
{
public:
    explicit EnemyPacket(ObjectType objectType) : StatePacket(objectType) {}

    // Bouncers: the box centre; walkers and crows: the centre's x with the y of the box edge on its
    // floor side.
    Vector2 position;
    // Where the enemy's soul is drawn.
    Vector2 soulPosition;
    // The box centre (walkers and crows only).
    Vector2 centre;
    // The soul shows on the other side.
    bool soulVisible = false;
    Vector2 velocity;
};

class BouncerPacket : public EnemyPacket
{
public:
    BouncerPacket() : EnemyPacket(ObjectType::Bouncer) {}

    // The bouncer chases a player.
    bool chasing = false;
    // The enemy's size variant.
    int32_t sizeKind = 0;
    // −1 or 1.
    int32_t facing = 0;
    // The object is switched off.
    bool disabled = false;
    // The custom size.
    float size = 0.0f;
};

class BigBouncerPacket : public BouncerPacket
{
};

class WalkerPacket : public EnemyPacket
{
public:
    WalkerPacket() : EnemyPacket(ObjectType::Walker) {}

    int32_t sizeKind = 0;
    // −1, 0 or 1.
    int32_t facing = 0;
    // Seconds left of the dying animation.
    float dyingTimer = 0.0f;
    bool dying = false;
};

class BigCrawlerPacket : public WalkerPacket
{
};

class CrowPacket : public EnemyPacket
{
public:
    CrowPacket() : EnemyPacket(ObjectType::Crow) {}
};
