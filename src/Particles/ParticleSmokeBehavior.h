#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/SmokeParameters.h"
#include "Particles/SmokeParticle.h"

#include <cstdint>
#include <vector>

// A steady column of smoke: each puff waits a random while, then leaves the source (spread sideways)
// upwards, or downwards where the source lies on the up side of the split, drifts with a slight
// buoyancy and air friction through the tiles, sways along a sine wave and fades from a dense to a
// thin alpha over its life; a dead puff starts again from the source. Even puffs lie in front of the
// particle layer, odd ones behind it. The column never finishes until stopRestarting: from then on no
// puff restarts, a waiting one is dropped at once, and it finishes in the frame its last puff dies.
// Main thread only.
class ParticleSmokeBehavior : public ParticleBehavior
{
public:
    explicit ParticleSmokeBehavior(const SmokeParameters& parameters);

    // Advances the column's clock, then updates every puff.
    void updateParticles(ParticleArrays& arrays) override;
    // True once attached with no puff left: at once for a column of none.
    bool isFinished() override { return initialised && particleCount < 1; }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // One waiting puff per emitter particle.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleSmokeBehavior::particles);
    }
    // Linear from the dense alpha at a puff's start to the thin one at its end.
    void applyLifeFade(Vectormath::Aos::Vector4* colour, float life, float lifetime,
                       float fadePercent) override;

    // Not undone: the column runs down and finishes.
    void stopRestarting() { restarting = false; }

    bool isRestarting() const { return restarting; }
    const std::vector<SmokeParticle>& getParticles() const { return particles; }
    const SmokeParameters& getParameters() const { return parameters; }
    int32_t getParticleCount() const { return particleCount; }
    float getTime() const { return time; }

private:
    void restart(SmokeParticle& particle, Vectormath::Aos::Vector4* position,
                 Vectormath::Aos::Vector4* colour);
    // Takes the puff off the column's count and hides it.
    void drop(Vectormath::Aos::Vector4* colour);

    bool restarting = true;
    std::vector<SmokeParticle> particles;
    SmokeParameters parameters;
    int32_t particleCount = 0;
    bool initialised = false;
    float time = 0.0f;
};
