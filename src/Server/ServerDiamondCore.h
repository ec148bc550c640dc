#pragma once

#include "Foundation/Vector2.h"
#include "Server/ServerObject.h"

#include <cstdint>
#include <memory>

class Level;

// The crystal a defeated enemy leaves (object type 7): thrown out of the enemy, it flies under its
// region's gravity and bursts into its diamonds, which take the runtime ids after its own, when it
// lands on a floor; a player character or an inhabitant touching it first collects all of them at
// once. Both machines make the same cores from the same death message and run them alone (no server
// state). Main thread only.
class ServerDiamondCore : public ServerObject
{
public:
    // Kill causes.
    static constexpr int kBurst = 0;
    static constexpr int kCollected = 1;

    // Thrown at speed along angleDegrees (90 straight up against gravity, less leaning towards −x);
    // catchUpTime seconds join its first update.
    ServerDiamondCore(Level* level, const Vector2& position, int32_t diamondCount, float speed,
                      float angleDegrees, int32_t runtimeId, float catchUpTime);

    void update(float dt) override;
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;

    int32_t getDiamondCount() const { return diamondCount; }
    float getScale() const { return scale; }

private:
    int32_t diamondCount;
    float scale;
    float catchUpTime;
};
