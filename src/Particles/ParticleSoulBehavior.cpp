/*
 * Fills a soul's emitter with wisps and replaces each one as it dies. Attaching and replacing both
 * go through makeWisp, which draws the random values; updateParticle copies a wisp's start into
 * the emitter's arrays once, then ages, moves and fades it. The wisps share the velocity scale,
 * whose sign turns with each draw, and the tile kind, which is that of the wisp moved last.
 */
#include "Particles/ParticleSoulBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

ParticleSoulBehavior::ParticleSoulBehavior(const SoulParameters& parameters) : parameters(parameters)
{
    gravity = -PARTICLE_SOUL_GRAVITY_EFFECT;
    airFriction = PARTICLE_SOUL_AIRFRICTION_EFFECT;
}

void ParticleSoulBehavior::onAttach(ParticleEmitter* emitter)
{
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    particles.clear();
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        particles.push_back(makeWisp());
    }
}

SoulParticle ParticleSoulBehavior::makeWisp()
{
    SoulParticle p;
    p.life = p.lifetime = parameters.lifetime.getRandom();
    p.size = parameters.size.getRandom();
    // Read through getEmitter, so the emitter has to be set before onAttach runs; without one the
    // source is measured from the origin.
    const ParticleEmitter* emitter = getEmitter();
    const Vector3 at = emitter != nullptr ? emitter->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    p.position = Vector3(parameters.source.x - at.getX(), at.getY() + parameters.source.y, 0.0f);
    const float vx = parameters.velocity.getRandom();
    const float vy = parameters.velocity.getRandom();
    // The stored scale changes sign with every wisp made, so neighbours drift apart.
    parameters.velocityScale = parameters.velocityScale * -1.0f;
    // The scale has just been turned: from (2, 1), the first wisp takes (−2, −1) and the second
    // (2, 1).
    p.velocity = Vector3(vx * parameters.velocityScale.x, vy * parameters.velocityScale.y, 0.0f);
    p.fadePercent = PARTICLE_SOUL_LIFETIME_FADEOUT_PERCENTAGE;
    return p;
}

void ParticleSoulBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position, Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    SoulParticle& p = particles[index];
    if (!p.placed) {
        position->setXYZ(p.position);
        *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        p.placed = true;
    }
    // A life of exactly 0 still gets one more update; a NaN counts as dead.
    if (!(p.life >= 0.0f)) {
        // Put at the source on its next update.
        p = makeWisp();
        return;
    }
    p.life -= frameTime;
    const Vector3 current = position->getXYZ();
    tileKind = tileKindAtWorld(localToWorld(current));
    const Vector3 next = integrate(p.velocity, frameTime, tileKind, current);
    if (moveParticle(current, next, tileKind, p.velocity)) {
        position->setXYZ(next);
    }
    // The z component carries the size, not a colour.
    colour->setZ(p.size);
    applyLifeFade(colour, p.life, p.lifetime, p.fadePercent);
}
