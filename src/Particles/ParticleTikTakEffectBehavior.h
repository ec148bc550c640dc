#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/TikTakParameters.h"
#include "Particles/TikTakParticle.h"

#include <cstdint>
#include <vector>

// A one-shot spray along a horizontal line: every particle starts at a random x of the line, is
// launched vertically (a positive drawn speed down the emitter frame, a negative one up), falls with
// friction under the gravity of the side of the split at the line, bounces off solid cells and fades;
// the effect ends in the frame its last particle dies. Main thread only.
class ParticleTikTakEffectBehavior : public ParticleBehavior
{
public:
    explicit ParticleTikTakEffectBehavior(const TikTakParameters& parameters);

    bool isFinished() override { return liveCount == 0 && !particles.empty(); }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Draws one particle per emitter particle, once.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleTikTakEffectBehavior::particles);
    }

    const std::vector<TikTakParticle>& getParticles() const { return particles; }
    int32_t getLiveCount() const { return liveCount; }
    // The side of the split the whole burst falls by.
    int32_t getTileKind() const { return tileKind; }

private:
    std::vector<TikTakParticle> particles;
    TikTakParameters parameters;
    int32_t liveCount = 0;
    int32_t tileKind = 1;
    bool initialised = false;
};
