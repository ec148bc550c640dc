#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/ShplutterParameters.h"
#include "Particles/ShplutterParticle.h"

#include <cstdint>
#include <vector>

// A splash of droplets thrown up to both sides: particle 0 leaves alone, then pairs (one to the
// right, its mirror image to the left) leave one delay interval after another. Each droplet flies
// under gravity and air friction, flips its vertical speed when it crosses to the other side of the
// split, bounces off solid cells (tested every frame) and fades; the splash ends in the frame its last
// droplet dies. Main thread only.
class ParticleShplutterBehavior : public ParticleBehavior
{
public:
    explicit ParticleShplutterBehavior(const ShplutterParameters& parameters);

    bool isFinished() override { return liveCount < 1; }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Builds one droplet per emitter particle.
    void onAttach(ParticleEmitter* emitter) override;
    void takeStorageOf(ParticleBehavior& previous) override
    {
        takeParticlesOf(previous, particles, &ParticleShplutterBehavior::particles);
    }

    const std::vector<ShplutterParticle>& getParticles() const { return particles; }
    int32_t getLiveCount() const { return liveCount; }
    const ShplutterParameters& getParameters() const { return parameters; }

private:
    void launch(ShplutterParticle& particle) const;

    std::vector<ShplutterParticle> particles;
    ShplutterParameters parameters;
    int32_t liveCount = 0;
};
