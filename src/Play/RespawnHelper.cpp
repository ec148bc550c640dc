/*
 * Steps a state machine that decides when characters die and return. With two players it goes
 * through waiting, playing, one gone, both gone and the respawn delay, then back to waiting; the
 * playground watches slot 0 alone and goes from playing straight to the delay. Either cycle ends
 * in finishRespawn, which queues the spawn packet through respawnPlayers, and the machine then
 * waits until the server has the characters. respawnX ties the steps together: it is raised during
 * play and read when players, camera and objects are placed.
 */
#include "Play/RespawnHelper.h"

#include "Play/GameState.h"

#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Vector2.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <algorithm>

namespace {

constexpr int32_t kPlaygroundKind = 6;
constexpr int32_t kDyingState = 2;

// The position itself is thrown away; what counts is whether the server has one for the slot.
bool playerExists(int32_t slot)
{
    Vector2 position;
    return getServerServices().getPlayerPosition(slot, position);
}

} // namespace

void RespawnHelper::update(float dt)
{
    if (owner.getStartKind() == kPlaygroundKind) {
        updatePlayground(dt);
    } else {
        updateNormal(dt);
    }
}

// With respawnX at 300 and players at 900 and 400 it becomes 400; if the slower one then walks
// back to 350 it stays 400. While either player is gone it does not change.
void RespawnHelper::advanceRespawnX()
{
    Vector2 first;
    Vector2 second;
    ServerServices& server = getServerServices();
    if (server.getPlayerPosition(0, first) && server.getPlayerPosition(1, second)) {
        respawnX = std::max(respawnX, std::min(first.x, second.x));
    }
}

void RespawnHelper::updateNormal(float dt)
{
    ServerServices& server = getServerServices();
    switch (respawnState) {
    case kWaitingForPlayers:
        if (playerExists(0) && playerExists(1)) {
            respawnState = kPlaying;
        }
        break;
    case kPlaying:
        advanceRespawnX();
        if (!playerExists(0) || !playerExists(1)) {
            respawnState = kOneGone;
            deathTimer = GAME_TIME_TO_DEATH;
        }
        break;
    case kOneGone:
        deathTimer -= dt;
        // The state stays the same until the survivor is gone, so this runs again each frame; the
        // dying check keeps a player from being killed twice.
        if (deathTimer <= 0.0f) {
            for (int32_t slot = 0; slot < 2; ++slot) {
                if (playerExists(slot) && server.getPlayerState(slot) != kDyingState) {
                    server.killPlayer(slot);
                }
            }
        }
        // Tested whatever the timer says, so a second death before it runs out moves on at once.
        if (!playerExists(0) && !playerExists(1)) {
            respawnState = kBothGone;
            respawnTimer = GAME_TIME_TO_ENEMY_DEATH;
        }
        break;
    case kBothGone:
        respawnTimer -= dt;
        if (respawnTimer < 0.0f) {
            respawnState = kRespawnDelay;
            // The overshoot of this wait shortens the next one.
            respawnTimer += GAME_TIME_TO_RESPAWN;
            // The ids are taken before the objects are defeated, while the server still lists
            // them.
            std::vector<ObjectId> ids = server.getObjectIds();
            objectsAtRespawn.insert(objectsAtRespawn.end(), ids.begin(), ids.end());
            server.defeatObjectsForRespawn();
        }
        break;
    case kRespawnDelay:
        respawnTimer -= dt;
        if (respawnTimer < 0.0f) {
            finishRespawn();
            float x = getLevelServices().getRespawnPosition(Vector2(respawnX, 0.0f), 0).x;
            getLevelServices().respawnObjectsFrom(x, objectsAtRespawn);
            // The list is appended to at each respawn, so without this the next one would bring
            // back old entries too.
            objectsAtRespawn.clear();
        }
        break;
    default:
        break;
    }
}

void RespawnHelper::updatePlayground(float dt)
{
    switch (respawnState) {
    case kWaitingForPlayers:
        if (playerExists(0)) {
            respawnState = kPlaying;
        }
        break;
    case kPlaying:
        advanceRespawnX();
        if (!playerExists(0)) {
            respawnState = kRespawnDelay;
            // From 0, the next update with a dt above 0 takes the timer below zero and respawns; a
            // dt of 0 keeps waiting.
            respawnTimer = 0.0f;
        }
        break;
    case kRespawnDelay:
        respawnTimer -= dt;
        if (respawnTimer < 0.0f) {
            finishRespawn();
        }
        break;
    default:
        break;
    }
}

void RespawnHelper::finishRespawn()
{
    // Must be set before respawnPlayers, which reads this state to mark the packet as a respawn
    // after a death.
    respawnState = kWaitingForPlayers;
    Camera* camera = getClientServices().getCamera();
    if (camera != nullptr) {
        camera->resetFurthest();
    }
    respawnPlayers();
    if (camera != nullptr) {
        camera->startRespawnPan(getLevelServices().getRespawnPosition(Vector2(respawnX, respawnX), 0));
    }
}

Vector2 RespawnHelper::spawnPoint(float x, int32_t side) const
{
    LevelServices& services = getLevelServices();
    Vector2 point = services.getRespawnPosition(Vector2(x, 0.0f), side);
    // Each character falls in from beyond the screen towards its own floor: from above (y down) on
    // the down side, from below on the up side.
    const Level* level = services.getLevel();
    // Without a level the kind is -1, which matches neither case, and the point stays at the
    // respawn position.
    const int32_t tileKind = level != nullptr ? services.getTileKindAt(*level, point.x, point.y) : -1;
    if (tileKind == 0) {
        point.y += GAME_RESPAWN_HEIGHT;
    } else if (tileKind == 1) {
        point.y -= GAME_RESPAWN_HEIGHT;
    }
    return point;
}

void RespawnHelper::respawnPlayers()
{
    Vector2 base = getLevelServices().getRespawnPosition(Vector2(respawnX, respawnX), 0);
    Vector2 first = spawnPoint(base.x, 0);
    Vector2 second = spawnPoint(base.x, 1);
    ServerServices& server = getServerServices();
    int32_t firstId = server.nextRuntimeId();
    // The playground has no second character: -1 stands in for its id, and no runtime id is drawn.
    int32_t secondId = owner.getStartKind() == kPlaygroundKind ? -1 : server.nextRuntimeId();
    bool afterDeath = respawnState == kWaitingForPlayers;
    NetworkMessage* packet =
        getNetworkServices().makeRespawnPacket(first, second, firstId, secondId, 0, afterDeath);
    if (packet != nullptr) {
        server.queueMessage(packet);
    }
    // Set even when no packet could be made, and also for calls that do not come from
    // finishRespawn.
    respawnState = kWaitingForPlayers;
}

void RespawnHelper::startAtHub()
{
    LevelServices& level = getLevelServices();
    float first = level.getRespawnPosition(Vector2(0.0f, 0.0f), 0).x;
    // The 0.01 starts the search just past the first position: with that at 200 it begins at
    // 200.01.
    respawnX = level.getNextStartPoint(Vector2(first + 0.01f, 0.0f), 0).x;
}

// Assigns respawnX outright, so unlike advanceRespawnX it can move it back.
void RespawnHelper::startAt(float x)
{
    respawnX = getLevelServices().getRespawnPosition(Vector2(x, 0.0f), 0).x;
}
