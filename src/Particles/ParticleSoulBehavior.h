#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/SoulParameters.h"

#include <cstdint>
#include <vector>

// One wisp of a soul: its start position and velocity (emitter frame), its life left and its
// lifetime, its size, whether it has been put at its start, and its fade percentage.
struct SoulParticle
{
    Vectormath::Aos::Vector3 position{0.0f, 0.0f, 0.0f};
    float life = 0.0f;
    float lifetime = 0.0f;
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    float size = 0.0f;
    bool placed = false;
    float fadePercent = 0.0f;
};

// A soul's endless stream of short-lived wisps at a point: each starts at the source with a small
// random velocity, floats under a weak gravity by the side of the split with air friction, bounces
// off solid cells and fades; a dead wisp is replaced at once by a new one at the source. Successive
// new wisps take the velocity scale with alternating signs. Never finishes. Main thread only.
class ParticleSoulBehavior : public ParticleBehavior
{
public:
    explicit ParticleSoulBehavior(const SoulParameters& parameters);

    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // A new wisp for every particle of the emitter.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleSoulBehavior::particles);
    }

    const std::vector<SoulParticle>& getParticles() const { return particles; }
    const SoulParameters& getParameters() const { return parameters; }
    int32_t getTileKind() const { return tileKind; }

private:
    SoulParticle makeWisp();

    std::vector<SoulParticle> particles;
    SoulParameters parameters;
    int32_t tileKind = 1;
};
