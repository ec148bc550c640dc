#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/TrailParticle.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <vector>

// The particles of a player's trail: a fixed pool laid down along the path the trail point moved
// since the last frame, TRAIL_PARTICLE_DENSITY of them per unit on average, each fading in, staying
// shown and fading out, then waiting to be laid down again while the trail emits. The emitter stands
// at the world origin, so a world point (x, y) is (x, -y) in its frame. The effect never finishes and
// survives outside the level. Main thread only.
class ParticleTrailBehavior final : public ParticleBehavior
{
public:
    explicit ParticleTrailBehavior(uint32_t trailIndex) : trailIndex(trailIndex) {}

    // Reads the trail's position and draws the frame's budget, then runs every particle.
    void updateParticles(ParticleArrays& arrays) override;
    // Starts at the slot's client-side character; nothing without one.
    void startEmitting() override;
    // Laid particles live out their cycle; no new ones are laid down.
    void stopEmitting() override { emitting = false; }
    bool survivesOutsideLevel() override { return true; }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // The pool is built again in the next pass.
    void onAttach(ParticleEmitter* emitter) override;

    const std::vector<TrailParticle>& getParticles() const { return particles; }
    int32_t getSpawnBudget() const { return spawnBudget; }
    bool isEmitting() const { return emitting; }
    uint32_t getTrailIndex() const { return trailIndex; }
    const Vector2& getCurrentPosition() const { return currentPosition; }

private:
    // A waiting particle with a new delay, fade time and colour, at the emitter's origin.
    static void prepare(TrailParticle& p, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour);
    // At a random point of the frame's path, with a new life.
    void layDown(TrailParticle& p, Vectormath::Aos::Vector4* position);

    std::vector<TrailParticle> particles;
    Vector2 previousPosition;
    Vector2 currentPosition;
    int32_t spawnBudget = 0;
    // The budget never exceeds the pool, whatever distance a peer's position jumps.
    int32_t budgetLimit = 0;
    bool initialised = false;
    uint32_t trailIndex;
    bool emitting = false;
};
