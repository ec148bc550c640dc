#pragma once

#include "Particles/ObjectDeathParameters.h"
#include "Particles/ObjectDeathParticle.h"
#include "Particles/ParticleBehavior.h"

#include <cstdint>
#include <vector>

// The burst of fragments of a dying object: every particle starts at once, spread evenly around a
// ring, flies out with the object's velocity added, falls with friction, bounces off solid cells
// (checked every third frame per fragment, staggered), spins and fades; the effect ends when the
// last fragment dies. Main thread only.
class ParticleObjectDeathBehavior : public ParticleBehavior
{
public:
    explicit ParticleObjectDeathBehavior(const ObjectDeathParameters& parameters);

    bool isFinished() override { return initialised && liveCount == 0; }
    // updateParticle for every fragment still alive, in order; the dead ones would write nothing.
    void updateParticles(ParticleArrays& arrays) override;
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Builds one fragment per emitter particle, once.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleObjectDeathBehavior::particles);
    }
    virtual void killParticle(ObjectDeathParticle& particle);

    const std::vector<ObjectDeathParticle>& getParticles() const { return particles; }
    uint32_t getLiveCount() const { return liveCount; }
    int32_t getStartTileKind() const { return startTileKind; }

protected:
    std::vector<ObjectDeathParticle> particles;
    uint32_t liveCount = 0;
    int32_t startTileKind = 1;
    bool initialised = false;
    float fadePercent = 0.0f;
    Vectormath::Aos::Vector3 objectVelocity{0.0f, 0.0f, 0.0f};
    ObjectDeathParameters parameters;
    float spawnRadius = 0.0f;
    bool tinted = false;
};
