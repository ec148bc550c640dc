#pragma once

#include "Foundation/ObjectId.h"

#include <cstdint>
#include <vector>

class GameState;
class Vector2;

// Lets the two player characters live and die together: when one is gone the other dies after a
// while, the level's objects are reset and both come back at the respawn x, which follows the
// slower player and never moves back. Runs on the authority only. Main thread only.
class RespawnHelper
{
public:
    enum RespawnState : int32_t {
        kWaitingForPlayers = 0,
        kPlaying = 1,
        kOneGone = 2,
        kBothGone = 3,
        kRespawnDelay = 4,
    };

    // owner answers the start kind; it outlives the helper.
    explicit RespawnHelper(const GameState& owner) : owner(owner) {}
    virtual ~RespawnHelper() = default;
    RespawnHelper(const RespawnHelper&) = delete;
    RespawnHelper& operator=(const RespawnHelper&) = delete;

    // Per play frame on the authority, dt in seconds.
    void update(float dt);
    // Queues the respawn event for both characters at the respawn x and waits for them (state 0).
    void respawnPlayers();
    void resetRespawnX() { respawnX = 0.0f; }
    // The hub starts at its second respawn position.
    void startAtHub();
    // The way back from a secret level starts at the respawn position of x.
    void startAt(float x);

    int32_t getRespawnState() const { return respawnState; }
    float getRespawnX() const { return respawnX; }

private:
    void updateNormal(float dt);
    void updatePlayground(float dt);
    void advanceRespawnX();
    void finishRespawn();
    Vector2 spawnPoint(float x, int32_t side) const;

    const GameState& owner;
    int32_t respawnState = kPlaying;
    std::vector<ObjectId> objectsAtRespawn;
    float respawnTimer = 0.0f;
    float respawnX = 0.0f;
    float deathTimer = 0.0f;
};
