/*
 * Shifts a particle along one axis by the inherited wobble offset, with the sign alternating by
 * index.
 */
#include "Particles/ParticleNeutralWarpTileBehavior.h"

using Vectormath::Aos::Vector4;

void ParticleNeutralWarpTileBehavior::applyWobble(Vector4* position, uint32_t index,
                                                  const WarpTileParticle& /*particle*/)
{
    // Index 0 gives 1 % 2 = 1, so false and -d; index 1 gives true and +d.
    strandFlag = (index + 1) % 2 == 0;
    const float d = wobbleOffset(position->getXYZ());
    const float offset = strandFlag ? d : -d;
    if (acrossX()) {
        position->setX(position->getX() + offset);
    } else {
        position->setY(position->getY() + offset);
    }
}
