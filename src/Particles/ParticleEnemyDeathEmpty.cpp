#include "Particles/ParticleEnemyDeathEmpty.h"

#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

ParticleEnemyDeathEmpty::ParticleEnemyDeathEmpty(const ObjectDeathParameters& parameters,
                                                 const Range<float>& alpha)
    : ParticleObjectDeathBehavior(parameters), alphaMin(alpha.min), alphaMax(alpha.max)
{
    gravity = -parameters.gravity;
}

void ParticleEnemyDeathEmpty::onAttach(ParticleEmitter* emitter)
{
    if (initialised) {
        return;
    }
    ParticleObjectDeathBehavior::onAttach(emitter);
    // Along the launch velocity as built, object velocity included, so faster fragments start
    // further out within the disc.
    for (ObjectDeathParticle& p : particles) {
        const float d = randomFloat(0.0f, 1.0f) * spawnRadius / 2.0f;
        p.startPosition = Vector3(p.velocity.getX() * d, p.velocity.getY() * d, 0.0f);
    }
}

void ParticleEnemyDeathEmpty::applyLifeFade(Vector4* colour, float life, float lifetime,
                                            float /*fadePercent*/)
{
    // The share of life left: 1 at birth, 0 at death (0 for a lifetime of 0).
    const float left = lifetime != 0.0f ? life / lifetime : 0.0f;
    colour->setW(lerpClamped(alphaMin, alphaMax, left));
}
