/*
 * Runs a smoke effect whose particles drift from their source points, fade and start again for as
 * long as restarting is on. Attaching draws the values a particle keeps, and each restart gives it
 * a new angle and speed. The path without sway is stored in the particle, and the sway is added
 * only to the position that is output. With restarting off, a particle that is waiting or reaches
 * the end of its life is counted out.
 */
#include "Particles/ParticleSmokeBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kRadiansPerDegree = 0.01745329238474369f;
// Depth values below this lie in front of the particle layer, the others behind it.
constexpr int32_t kFrontDepthLimit = 2;

float depthOf(uint32_t index)
{
    // Even indices take the minimum depth and odd ones the maximum. With a base of 10, a depth of
    // 1 gives 10 - 1 = 9, and a depth of 3 gives -3 - 10 = -13.
    const int32_t d = index % 2 == 0 ? PARTICLE_SMOKE_MIN_DEPTH : PARTICLE_SMOKE_MAX_DEPTH;
    return static_cast<float>(d < kFrontDepthLimit ? Z_DEPTHS_SMOKE_PARTICLES - d
                                                   : -d - Z_DEPTHS_SMOKE_PARTICLES);
}

// +1 where the level's side at the world point is not 0, -1 where it is.
float verticalSignAt(const Vector2& world)
{
    return tileKindAtWorld(world) != 0 ? 1.0f : -1.0f;
}

} // namespace

ParticleSmokeBehavior::ParticleSmokeBehavior(const SmokeParameters& parameters) : parameters(parameters)
{
    // Negated, so a positive constant pulls the smoke the opposite way from a behaviour with
    // positive gravity.
    gravity = -PARTICLE_SMOKE_GRAVITY_EFFECT;
    airFriction = PARTICLE_SMOKE_AIRFRICTION_EFFECT;
}

void ParticleSmokeBehavior::onAttach(ParticleEmitter* emitter)
{
    time = 0.0f;
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    const Vector3 at = emitter != nullptr ? emitter->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    const Range<float> amplitude(PARTICLE_SMOKE_SINE_MIN_AMPLITUDE, PARTICLE_SMOKE_SINE_MAX_AMPLITUDE);
    const Range<float> frequency(PARTICLE_SMOKE_SINE_MIN_FREQUENCY, PARTICLE_SMOKE_SINE_MAX_FREQUENCY);
    const Range<float> timeScale(PARTICLE_SMOKE_SINE_MIN_TIME_SCALAR, PARTICLE_SMOKE_SINE_MAX_TIME_SCALAR);
    particles.clear();
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        float x = parameters.source.x;
        // With a source x of 5 and a spread of 2, x falls between 3 and 7; without a spread every
        // particle starts at the source x.
        if (parameters.spread > 0.0f) {
            x = randomFloat(parameters.source.x - parameters.spread, parameters.source.x + parameters.spread);
        }
        SmokeParticle p;
        p.source = Vector3(x - at.getX(), at.getY() + parameters.source.y, depthOf(i));
        p.size = parameters.size.getRandom();
        p.lifetime = parameters.lifetime.getRandom();
        p.speed = parameters.speed.getRandom();
        p.fadePercent = PARTICLE_SMOKE_LIFETIME_FADEOUT_PERCENTAGE;
        p.maxAngle = PARTICLE_SMOKE_MAX_ANGLE;
        // The wait goes up to the middle of the lifetime range: lifetimes of 1 to 3 s give waits
        // of 0 to 2 s. This staggers the particles, which would otherwise all start together.
        p.delay = randomFloat(0.0f, (parameters.lifetime.min + parameters.lifetime.max) / 2.0f);
        p.swayAmplitude = amplitude.getRandom();
        p.swayFrequency = frequency.getRandom();
        p.swayTimeScale = timeScale.getRandom();
        particles.push_back(p);
    }
    particleCount = static_cast<int32_t>(n);
    initialised = true;
}

void ParticleSmokeBehavior::restart(SmokeParticle& p, Vector4* position, Vector4* colour)
{
    const float angle =
        randomFloat(PARTICLE_SMOKE_MIN_ANGLE * kRadiansPerDegree, p.maxAngle * kRadiansPerDegree);
    // The sign multiplies the whole direction below, so on side 0 the particle leaves the opposite
    // way in x as well as in y.
    const float speed = parameters.speed.getRandom() * verticalSignAt(localToWorld(p.source));
    p.life = p.lifetime;
    position->setXYZ(p.source);
    p.position = p.source;
    p.velocity = Vector3(std::cos(angle), std::sin(angle), 0.0f) * speed;
    *colour = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    p.started = true;
}

void ParticleSmokeBehavior::drop(Vector4* colour)
{
    // Nothing here guards against a second call for the same particle; the callers make sure of
    // that by leaving its delay and life at or below 0.
    --particleCount;
    *colour = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void ParticleSmokeBehavior::updateParticles(ParticleArrays& arrays)
{
    // Advanced before the loop, so every particle of a pass sways by the same clock.
    time += arrays.frameTime;
    ParticleBehavior::updateParticles(arrays);
}

void ParticleSmokeBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                           Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    SmokeParticle& p = particles[index];
    if (!p.started) {
        restart(p, position, colour);
    } else {
        // The array still holds last frame's swayed position. Going back to the stored path keeps
        // the sway from adding up in the movement.
        position->setXYZ(p.position);
    }
    if (p.delay > 0.0f) {
        if (restarting) {
            // Waiting, invisible.
            p.delay -= frameTime;
        } else {
            // With both at 0, later updates skip this branch and the life check below, so the
            // particle is not counted out again.
            p.delay = 0.0f;
            p.life = 0.0f;
            drop(colour);
        }
        return;
    }
    if (p.life > 0.0f) {
        p.life -= frameTime;
        if (p.life <= 0.0f) {
            if (!restarting) {
                // Its life is no longer above 0, so it is counted out only once and drifts on thin.
                drop(colour);
                return;
            }
            // No return follows, so the new life already takes its first step in this frame.
            restart(p, position, colour);
        }
    }
    const Vector3 current = position->getXYZ();
    const int32_t kind = tileKindAtWorld(localToWorld(current));
    // Smoke passes through tiles: no collision test.
    p.position = integrate(p.velocity, frameTime, kind, current);
    position->setXYZ(p.position);
    const float phase = time * p.swayTimeScale;
    // The product of the two sines lies between -1 and 1, so the shift never exceeds the
    // amplitude, and it is 0 whenever the phase is 0. The height inside the first sine makes smoke
    // at different heights bend differently.
    position->setX(p.position.getX() +
                   p.swayAmplitude * std::sin(phase + p.position.getY() * p.swayFrequency) * std::sin(phase));
    colour->setZ(p.size);
    applyLifeFade(colour, p.life, p.lifetime, p.fadePercent);
}

// Takes the fade percentage but ignores it: opacity falls evenly over the whole life, from the
// maximum density to the minimum. With densities of 0.1 and 0.5, a particle with 2 s left of 4
// gets 0.3. At life 0 the minimum remains.
void ParticleSmokeBehavior::applyLifeFade(Vector4* colour, float life, float lifetime, float)
{
    colour->setW(lerpClamped(PARTICLE_SMOKE_DENSITY_MIN, PARTICLE_SMOKE_DENSITY_MAX,
                             inverseLerp(0.0f, lifetime, life)));
}
