#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/SplitWarpParameters.h"
#include "Particles/SplitWarpParticle.h"

#include <cstdint>
#include <vector>

// The sparks of a character passing through a split: each shows up at a random point of the split's
// edge (along x when the edge is horizontal, along y otherwise), drifts out with a share of the
// character's direction, slows, bounces off solid cells and fades; a spark dies the moment it leaves
// the side of the split the warp is on. The sparks are made in the first update; the effect ends when
// all have died. Main thread only.
class ParticleSplitWarpBehavior : public ParticleBehavior
{
public:
    explicit ParticleSplitWarpBehavior(const SplitWarpParameters& parameters);

    bool isFinished() override { return liveCount == 0 && !particles.empty(); }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Takes the side of the split at the warp and turns the direction into the emitter frame.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleSplitWarpBehavior::particles);
    }

    const std::vector<SplitWarpParticle>& getParticles() const { return particles; }
    int32_t getLiveCount() const { return liveCount; }
    int32_t getTileKind() const { return tileKind; }
    const Vectormath::Aos::Vector3& getDirection() const { return direction; }

private:
    void createSpark(Vectormath::Aos::Vector4* position, Vectormath::Aos::Vector4* colour);

    std::vector<SplitWarpParticle> particles;
    int32_t liveCount = 0;
    SplitWarpParameters parameters;
    int32_t tileKind = 1;
    Vectormath::Aos::Vector3 direction{0.0f, 0.0f, 0.0f};
};
