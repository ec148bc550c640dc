/*
 * Makes a trail effect by handing a new behaviour for the given trail index to the factory's
 * shared emitter builder.
 */
#include "Particles/ParticleFactory.h"

#include "Particles/ParticleTrailBehavior.h"

#include "Foundation/Constants.h"

ParticleEmitter* ParticleFactory::createTrail(int32_t paletteColumn, int32_t paletteRow, uint32_t trailIndex)
{
    return buildEmitter(new ParticleTrailBehavior(trailIndex), 0.0f, 0.0f, PARTICLE_TIKTAK_TEXTURE,
                        paletteColumn, paletteRow, TRAIL_PARTICLE_COUNT);
}
