#pragma once

#include "Foundation/Vector2.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectHandle.h"

#include <cstdint>
#include <memory>

class Level;

// The game's collectable (object type 5), made only while the game runs: a burst core's diamonds pop
// up where it landed, a collected rain's diamonds erupt on a widening spiral round their collector.
// A diamond falls under its region's gravity, bounces off floors losing size each time, and once
// launched is drawn to the nearest player character of its region. A player character or an
// inhabitant collects it. Both machines make the same diamonds with the same runtime ids and seeded
// draws; a launched diamond's server states correct the peer's copy. Main thread only.
class ServerDiamond : public ServerObject
{
public:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kErupting = 1;
    // Kill causes.
    static constexpr int kShrunkAway = 0;
    static constexpr int kCollected = 1;

    // The start velocity and spin are drawn from a generator seeded with the runtime id.
    ServerDiamond(Level* level, const Vector2& position, int32_t runtimeId);

    // Starts the eruption round source: the diamond moves out from it after delay seconds, at the
    // angle (radians, 0 along +y), caught up by age seconds.
    void launch(float angle, float delay, const ServerObjectHandle& source, float age);

    void update(float dt) override;
    void onRegionCrossed(PhysicsBox* box, int axis, float x, float y, int cellKind) override;
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    void applyServerStatePacket(ServerStatePacket* packet) override;

    int32_t getState() const { return state; }
    float getScale() const { return scale; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getEruptionTime() const { return eruptionTime; }
    float getEruptionDelay() const { return eruptionDelay; }
    float getEruptionEndVariance() const { return eruptionEndVariance; }
    float getAngle() const { return angle; }
    bool isLaunched() const { return launched; }
    // The pull of a player at distance d: full at DIAMOND_ATTRACTION_RANGE_FULL_POWER, falling with
    // the inverse square to 0 at DIAMOND_ATTRACTION_RANGE_MIN_POWER.
    static float attraction(float d);

private:
    void erupt(float dt);
    void fall(float dt);
    // Leaves the spiral along its tangent with the spiral's speed plus the source's motion.
    void release(float spin, float distance, const ServerObject& from);
    void bounce(float normal);
    void shrink();
    // A new spin magnitude, turning the other way.
    void reverseSpin();
    void followNearestPlayer();

    int32_t state = kFree;
    float rotationSpeed = 0.0f;
    float scale = 1.0f;
    ServerObjectHandle source;
    float eruptionDelay = 0.0f;
    float eruptionTime;
    float eruptionEndVariance = 0.0f;
    float angle = 0.0f;
    bool launched = false;
    bool extraLifetimeLevel = false;
};
