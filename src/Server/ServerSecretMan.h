#pragma once

#include "Server/ServerObject.h"

#include <cstdint>
#include <memory>
#include <string>

class Level;
class SecretManData;

// A floating character that leads to a secret level (object type 13): a box from its "secretman_<n>"
// record of the secret men's settings, without gravity, that pushes players and is never pushed. It
// bobs on a sine wave around its first height. Players stand on it from above and pass it from the
// sides and from below. One in the limbo chunk goes on its first update when no player has its level
// unlocked, unless the level was started from the start (start kind 0). Main thread only.
class ServerSecretMan : public ServerObject
{
public:
    ServerSecretMan(Level* level, SecretManData* data, int32_t runtimeId);

    // The unlock test in the limbo, the base step, then the float wave.
    void update(float dt) override;
    // A player that does not land on it from above is not pushed apart from it.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;

    const std::string& getLevelName() const { return levelName; }
    bool isInLimbo() const { return limbo; }
    float getBaseY() const { return baseY; }
    // Seconds per radian of the float wave.
    float getFloatPeriod() const { return floatPeriod; }
    float getHorizontalOffset() const { return horizontalOffset; }

private:
    void checkUnlocked();

    int32_t index = 0;
    std::string levelName;
    float baseY = 0.0f;
    float phase = 0.0f;
    float floatPeriod = 1.0f;
    bool limbo = false;
    float horizontalOffset = 0.0f;
    int32_t flip = 1;
};
