#pragma once

#include "Client/ClientEnemy.h"

#include <cstdint>

class WalkerPacket;

// The drawable mirror of the crawling enemy in its three sizes (crawler, big slider, huge crawler):
// it faces its way of travel and keeps that facing while it stands, trembles ever harder sideways
// while it dies, and slides its bobbing eyes to the other end of its body when it turns. Its eyes
// show and blink once when the respawn effect ends. Main thread only.
class ClientWalker : public ClientEnemy
{
public:
    // A size kind outside 0-2 is drawn as the crawler.
    explicit ClientWalker(const WalkerPacket& message);
    ~ClientWalker() override;

    static EnemySettings makeSettings(int32_t sizeKind);
    // The sideways shake amplitude with the given seconds of the death left.
    static float shakeAmplitude(float deathTimeLeft);

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    void onEmitterDestroyed(ParticleEmitter* emitter) override;

    int32_t getSizeKind() const { return sizeKind; }
    bool isDying() const { return dying; }

private:
    void updateEyes();

    int32_t sizeKind;
    int32_t lastDirection = 1;
    int32_t lastFacing = 0;
    bool dying = false;
    float deathTimeLeft = 0.0f;
};
