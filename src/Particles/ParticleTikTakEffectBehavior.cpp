/*
 * Draws a burst once on attaching and runs it until the particles' lives are used up. onAttach
 * fills the particles in the emitter frame and sets the live count; updateParticle writes a
 * particle's start on its first call, then ages, moves and fades it. Each death takes one off the
 * count, which isFinished compares with zero.
 */
#include "Particles/ParticleTikTakEffectBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

ParticleTikTakEffectBehavior::ParticleTikTakEffectBehavior(const TikTakParameters& parameters)
    : parameters(parameters)
{
    gravity = -PARTICLE_TIKTAK_GRAVITY_EFFECT;
    airFriction = PARTICLE_TIKTAK_AIRFRICTION_EFFECT;
}

void ParticleTikTakEffectBehavior::onAttach(ParticleEmitter* emitter)
{
    // A second attach leaves a running burst alone: no new draws and no reset of the live count.
    if (initialised) {
        return;
    }
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    const float originX = emitter != nullptr ? emitter->getTranslation().getX() : 0.0f;
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        TikTakParticle p;
        // Turns a world x into the emitter frame: 12 with the emitter at 10 becomes 2.
        p.start = Vector3(parameters.x.getRandom() - originX, 0.0f, 0.0f);
        p.life = p.lifetime = parameters.lifetime.getRandom();
        p.size = parameters.size.getRandom();
        // The drawn speed is a push down the screen.
        p.velocity = Vector3(0.0f, -parameters.speed.getRandom(), 0.0f);
        particles.push_back(p);
    }
    liveCount = static_cast<int32_t>(n);
    initialised = true;
}

void ParticleTikTakEffectBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                                  Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    TikTakParticle& p = particles[index];
    if (!p.placed) {
        position->setXYZ(p.start);
        // Every particle is placed in the first pass, so the side at the last start holds for all.
        tileKind = tileKindAtWorld(localToWorld(position->getXYZ()));
        position->setY(0.0f);
        *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        p.placed = true;
    }
    if (!(p.life > 0.0f)) {
        return;
    }
    p.life -= frameTime;
    // With 0.01 of life left, a frame of 0.016 goes to the last branch: no more movement, the life
    // set to 0 and the count lowered. The test above then skips the particle, so it is counted out
    // only once.
    if (p.life > 0.0f) {
        const Vector3 current = position->getXYZ();
        const Vector3 next = integrate(p.velocity, frameTime, tileKind, current);
        if (moveParticle(current, next, tileKind, p.velocity)) {
            position->setXYZ(next);
        }
        colour->setZ(p.size);
        applyLifeFade(colour, p.life, p.lifetime, PARTICLE_TIKTAK_LIFETIME_FADEOUT_PERCENTAGE);
    } else {
        p.life = 0.0f;
        --liveCount;
    }
}
