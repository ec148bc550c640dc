#pragma once

#include "Foundation/Timer.h"
#include "Foundation/Vector2.h"
#include "Server/GravityLeakSettings.h"
#include "Server/ServerObject.h"

#include <cstdint>
#include <memory>

class GravityLeakData;
class Level;

// The level object that releases gravity leaks (object type 11) every interval seconds from its
// position. The machine leading it times the leaks; online it announces each one half a round trip
// ahead with a SpawnBubblePacket naming the leak's reserved runtime id, so the other machine makes its
// copy at about the same moment. A solo spawner (and one whose leaks do not drift) waits for its last
// leak to pop before it counts again. It sleeps while the camera is far ahead of it. Main thread only.
class ServerGravityLeakSpawner : public ServerObject
{
public:
    ServerGravityLeakSpawner(Level* level, const GravityLeakData* data, int32_t runtimeId);

    void update(float dt) override;
    // Off while the camera lies DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA or more ahead of it in +x.
    void updateCameraDistance() override;
    // Leaves the world without a kill once its cell is outside the level's bounds and border.
    bool checkOffLimits() override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    // Makes the leak under that runtime id; the SpawnBubblePacket of the peer calls it.
    void spawnLeak(int32_t runtimeId) override;

    const Vector2& getPosition() const { return position; }
    bool isSolo() const { return solo; }
    const Timer& getTimer() const { return timer; }
    // The last leak made, while it lives; null otherwise.
    ServerObject* getLeak() const { return leak.resolve(); }
    int32_t getNextLeakId() const { return nextLeakId; }

private:
    GravityLeakSettings settings;
    Vector2 position;
    float finalRadius;
    Vector2 acceleration;
    Vector2 maxSpeed;
    float growTime;
    bool solo;
    bool collision;
    ServerObjectHandle leak;
    Timer timer;
    bool behindCamera = false;
    bool announced = false;
    int32_t nextLeakId = -1;
};
