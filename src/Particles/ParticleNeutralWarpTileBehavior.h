#pragma once

#include "Particles/ParticleWarpTileBehavior.h"

// The shimmer of a neutral warp tile strip: every second particle wobbles in counter-phase, so the
// particles form two interleaved strands. Main thread only.
class ParticleNeutralWarpTileBehavior : public ParticleWarpTileBehavior
{
public:
    explicit ParticleNeutralWarpTileBehavior(const WarpTileParameters& parameters)
        : ParticleWarpTileBehavior(parameters)
    {
    }

    // Odd particles add the wobble, even ones take it away.
    void applyWobble(Vectormath::Aos::Vector4* position, uint32_t index,
                     const WarpTileParticle& particle) override;

    // Whether the particle last wobbled was odd.
    bool getStrandFlag() const { return strandFlag; }

private:
    bool strandFlag = false;
};
