#pragma once

#include "Foundation/AxisMotion.h"
#include "Foundation/Vector2.h"
#include "Server/ServerObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class Level;

// A bubble a spawner releases (object type 10): it grows from radius 1 to its final radius while it
// rises out of the spawner, then drifts with a constant acceleration up to a speed limit. Inside it
// the world's sides swap. It pops GRAVITY_LEAKS_POP_TIMER seconds after an object that entered it
// has left, on a solid cell ahead of it (with collision on) or outside the level; both machines
// simulate their own copy under the same runtime id, and a pop here pops the peer's copy. Main
// thread only.
class ServerGravityLeak : public ServerObject
{
public:
    static constexpr int32_t kPhaseGrowing = 0;
    static constexpr int32_t kPhaseDrifting = 2;
    // The kill cause of a pop the peer announced: nothing is sent back.
    static constexpr int kPoppedByPeer = 1;

    // finalRadius in cells, growTime in seconds (0 or less: full size at once); the speed limit is per
    // axis.
    ServerGravityLeak(Level* level, const Vector2& spawnPosition, float finalRadius, float growTime,
                      const Vector2& acceleration, const Vector2& maxSpeed, bool collision,
                      int32_t runtimeId);

    void update(float dt) override;
    // Pops when the position's cell has left the level's bounds grown by LEVEL_WORLD_BORDER.
    bool checkOffLimits() override;
    // The pop's particles and sound; a PopBubblePacket for the peer unless the peer popped it.
    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    // The peer popped its copy.
    void removeByMessage();

    Vector2 getPosition() const { return Vector2(motionX.getPosition(), motionY.getPosition()); }
    float getRadius() const { return radius; }
    float getFinalRadius() const { return finalRadius; }
    // +1 when it rises into the mirrored side (it starts on the normal one), -1 the other way.
    float getDirection() const { return direction; }
    int32_t getPhase() const { return phase; }
    float getPopTimer() const { return popTimer; }
    bool hasBeenEntered() const { return !entered.empty(); }
    // Runs the solid-cell test over the square of cells the leak covers.
    void checkTiles();

private:
    void updateRadius(float dt);
    void updateRise();
    void updateOccupants();
    void updatePopTimer(float dt);
    // How far the growth has come: 1 once it is done, and at once for a grow time of 0 or less.
    float growthProgress() const;

    float finalRadius;
    Vector2 spawnPosition;
    Vector2 acceleration;
    Vector2 maxSpeed;
    float direction;
    bool collision;
    bool moving = false;
    bool radiusChanged = false;
    int32_t phase = kPhaseGrowing;
    float radius;
    float growTime;
    float growLeft;
    std::vector<ServerObjectHandle> entered;
    std::vector<ServerObjectHandle> inside;
    float popTimer = 0.0f;
    AxisMotion motionY;
    AxisMotion motionX;
};
