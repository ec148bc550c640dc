#pragma once

#include "Particles/ParticleEmitter.h"

#include "Foundation/Vector2.h"

#include <cstdint>

class ParticleFactory;
class ParticleManager;

// One player's trail: a point in level coordinates (the frame of the characters' physics positions)
// that the slot's player steers across the view, waking at the character with the first input and
// going to sleep after TRAIL_DURATION_OF_INACTIVITY_FOR_DEACTIVATION seconds without one, and the
// emitter that draws it. The emitter belongs to the particle manager; the trail listens to it, so a
// manager that deletes it leaves the trail without one, and a trail that goes removes it from the
// manager. Main thread only.
class Trail final : public ParticleEmitterListener
{
public:
    // index: the player slot (0 Pim, 1 Lox, 2 Wuz); swatch: the palette cell (column, row) of its
    // particles; factory: where the emitter is made once the slot's character exists.
    Trail(int32_t index, const Vector2i& swatch, ParticleFactory* factory);
    ~Trail() override;
    Trail(const Trail&) = delete;
    Trail& operator=(const Trail&) = delete;

    // Sets the trail up once its character exists, then steers it when this machine steers it.
    void update(float dt);
    // Wakes at the character, whose emitter starts.
    void activate();
    void deactivate();
    // The same, only once the trail has an emitter (the peer's trail).
    void activateIfSetUp();
    void deactivateIfSetUp();
    void setPosition(const Vector2& value) { position = value; }
    // Puts a set-up trail back on its character, asleep, without telling the emitter.
    void resetToPlayer();

    void onEmitterDestroyed(ParticleEmitter* destroyed) override;

    int32_t getIndex() const { return index; }
    const Vector2& getPosition() const { return position; }
    const Vector2& getVelocity() const { return velocity; }
    bool isActive() const { return active; }
    bool isSetUp() const { return setUp; }
    float getIdleTime() const { return idleTime; }
    ParticleEmitter* getEmitter() const { return emitter; }

private:
    // Whether this machine steers the trail: none in a single-player game, only its own player's in
    // online play, every one in local play.
    bool isSteeredHere() const;
    void steer(float dt);

    int32_t index;
    bool active = false;
    float idleTime;
    ParticleEmitter* emitter = nullptr;
    ParticleFactory* factory;
    // The emitter's manager, for removing it.
    ParticleManager* manager = nullptr;
    Vector2 position;
    Vector2 velocity;
    bool setUp = false;
    Vector2i swatch;
};
