#pragma once

#include "Particles/ParticleBehavior.h"

#include "Foundation/Easing.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <vector>

// One particle of an enemy's respawn: where on the ring it starts, the way in, its spin in turns per
// second, how long it waits before it moves and shows, and how far from the centre it comes to rest.
struct RespawnParticle
{
    float startDistance = 0.0f;
    Vector2 direction;
    float rotationSpeed = 0.0f;
    float delay = 0.0f;
    float endDistance = 0.0f;
};

// An enemy coming back to life: particles show up at random points of a ring around the respawn
// point, each after a delay of its own, and glide inwards into the enemy's body along the movement
// easing while they fade in along the fade easing and spin. The particles are made during the first
// pass (evaluated at time 0); the effect ends once the particle with the longest possible delay has
// arrived. Gravity, tiles and collisions play no part. Main thread only.
class ParticleRespawnBehavior : public ParticleBehavior
{
public:
    // sizeScale: 1 for small enemies, larger for the bigger classes; sizeMin..sizeMax bound the
    // particle sizes. The easings are read by name from the constants.
    ParticleRespawnBehavior(float sizeScale, float sizeMin, float sizeMax);

    // The base loop; then the particles exist and the clock runs.
    void updateParticles(ParticleArrays& arrays) override;
    bool isFinished() override;
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Starts over: no particles, time 0.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleRespawnBehavior::particles);
    }

    const std::vector<RespawnParticle>& getParticles() const { return particles; }
    float getElapsed() const { return elapsed; }
    EasingType getMovementEasing() const { return movementEasing; }
    EasingType getFadeEasing() const { return fadeEasing; }

private:
    RespawnParticle makeParticle(Vectormath::Aos::Vector4* position, Vectormath::Aos::Vector4* colour) const;

    EasingType movementEasing;
    EasingType fadeEasing;
    std::vector<RespawnParticle> particles;
    float elapsed = 0.0f;
    bool started = false;
    float sizeScale;
    float sizeMin;
    float sizeMax;
};
