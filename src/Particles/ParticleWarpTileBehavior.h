#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/WarpTileParameters.h"
#include "Particles/WarpTileParticle.h"

#include <cstdint>
#include <vector>

// The shimmer over a strip of warp tiles: particles drift to and fro along the strip, bouncing at its
// ends, each pulled back across the strip towards its own start line and wobbling across it on a sine
// wave. It runs as long as its emitter and pauses while the strip is off screen. Main thread only.
class ParticleWarpTileBehavior : public ParticleBehavior
{
public:
    explicit ParticleWarpTileBehavior(const WarpTileParameters& parameters);

    // Advances the wobble's clock, then updates every particle.
    void updateParticles(ParticleArrays& arrays) override;
    bool isFinished() override { return liveCount == 0; }
    // The whole strip, so the on-screen test sees it before any particle has moved.
    Rectanglef getInitialBounds() override;
    bool suspendsWhenOffScreen() override { return true; }
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Draws one particle per emitter particle and starts the clock at 0.
    void onAttach(ParticleEmitter* emitter) override;

    // Bounces the move at the strip's ends: to is put 0.001 inside the end it passed, with the
    // velocity along the strip reversed.
    virtual void keepInArea(const Vectormath::Aos::Vector3& from, Vectormath::Aos::Vector3& to,
                            Vectormath::Aos::Vector3& velocity);
    virtual void placeParticle(WarpTileParticle& particle, Vectormath::Aos::Vector4* position,
                               Vectormath::Aos::Vector4* colour);
    // Adds the wobble across the strip.
    virtual void applyWobble(Vectormath::Aos::Vector4* position, uint32_t index,
                             const WarpTileParticle& particle);
    // The wobble at a position at the current time: 0 while the clock is at 0.
    virtual float wobbleOffset(const Vectormath::Aos::Vector3& position);

    const std::vector<WarpTileParticle>& getParticles() const { return particles; }
    float getTime() const { return time; }

protected:
    // Whether the pull and the wobble act on x (the particles drift along y).
    bool acrossX() const { return parameters.orientation == 1; }

    WarpTileParameters parameters;
    std::vector<WarpTileParticle> particles;
    int32_t liveCount = 0;
    float time = 0.0f;
};
