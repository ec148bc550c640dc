#pragma once

#include "Client/ClientEnemy.h"

class CrowPacket;
class FMODEvent;

// The drawable mirror of the flying enemy: an animated crow whose wing beat quickens as it
// accelerates upwards and slows as it falls or brakes, with a soul drawn the other way up and a wing
// sound of its own for as long as it exists. It always faces left. Main thread only.
class ClientCrow : public ClientEnemy
{
public:
    explicit ClientCrow(const CrowPacket& message);
    // Stops and deletes the wing sound.
    ~ClientCrow() override;

    static EnemySettings makeSettings();

    void applyState(const StatePacket& message, float frameTime) override;

    // The wing beat's playback speed asked for last.
    float getWingSpeed() const { return wingSpeed; }
    float getLastVerticalSpeed() const { return lastVerticalSpeed; }
    Vector2 getLastPosition() const { return lastPosition; }
    FMODEvent* getFlapSound() const { return flapSound; }

private:
    void playWings(float speed);

    Vector2 lastPosition;
    float lastVerticalSpeed = 0.0f;
    FMODEvent* flapSound = nullptr;
    float wingSpeed = 0.0f;
};
