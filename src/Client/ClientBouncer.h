#pragma once

#include "Client/ClientEnemy.h"

class BouncerPacket;

// The drawable mirror of a bouncing enemy in its three size kinds (small, big, the crowned boss),
// with eyes that show and blink once when its respawn effect ends, look at the player it chases at
// any distance and straight ahead otherwise. Main thread only.
class ClientBouncer : public ClientEnemy
{
public:
    explicit ClientBouncer(const BouncerPacket& message);
    ~ClientBouncer() override;

    // The models and scales of the message's size kind: 1 big, 3 boss, any other small.
    static EnemySettings makeSettings(const BouncerPacket& message);

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    void onEmitterDestroyed(ParticleEmitter* emitter) override;
    bool hasUnlimitedInterest() const override { return eyesTracking; }

    bool isEyesTracking() const { return eyesTracking; }

protected:
    bool updatesEyesAgain() const override { return !eyesTracking; }

private:
    bool eyesTracking = false;
};
