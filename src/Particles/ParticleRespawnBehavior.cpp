/*
 * Moves particles from a ring towards its centre as a function of one shared clock. The first pass
 * creates and places them; later passes compute distance and opacity afresh from the clock, so
 * only the rotation builds up from frame to frame. The colour vector carries the rotation in turns
 * in x, a colour multiplier in y, the size in z and the opacity in w.
 */
#include "Particles/ParticleRespawnBehavior.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Presentation/PAnimationTransitionController.h"

#include <cmath>

using Vectormath::Aos::Vector4;

namespace {

constexpr float kTwoPi = 6.2831854820251465f;

} // namespace

ParticleRespawnBehavior::ParticleRespawnBehavior(float sizeScale, float sizeMin, float sizeMax)
    : movementEasing(easingTypeFromName(PARTICLE_ENEMY_RESPAWN_MOVEMENT_EASE_FUNCTION)),
      fadeEasing(easingTypeFromName(PARTICLE_ENEMY_RESPAWN_FADE_EASE_FUNCTION)), sizeScale(sizeScale),
      sizeMin(sizeMin), sizeMax(sizeMax)
{
}

void ParticleRespawnBehavior::onAttach(ParticleEmitter*)
{
    started = false;
    particles.clear();
    elapsed = 0.0f;
}

void ParticleRespawnBehavior::updateParticles(ParticleArrays& arrays)
{
    if (!started) {
        // Reserved at once, so the vector does not grow step by step while the first pass adds
        // particles.
        particles.reserve(arrays.count);
    }
    ParticleBehavior::updateParticles(arrays);
    // Set after the loop, so particles are created in the first pass only. The clock also moves
    // last, which lets that pass run at time 0.
    started = true;
    elapsed += arrays.frameTime;
}

bool ParticleRespawnBehavior::isFinished()
{
    // The maximum delay is a share of the duration: with a share of 0.5 and a duration of 2 s, the
    // effect ends after 0.5 * 2 + 2 = 3 s.
    return elapsed > PARTICLE_ENEMY_RESPAWN_MAX_DELAY * PARTICLE_ENEMY_RESPAWN_DURATION +
                         PARTICLE_ENEMY_RESPAWN_DURATION;
}

RespawnParticle ParticleRespawnBehavior::makeParticle(Vector4* position, Vector4* colour) const
{
    RespawnParticle p;
    const float halfBody = ENEMY_SIZE * sizeScale / 2.0f;
    p.startDistance =
        randomAround(PARTICLE_ENEMY_RESPAWN_START_DISTANCE, PARTICLE_ENEMY_RESPAWN_START_DISTANCE_VARIATION) *
        sizeScale;
    const float angle = randomFloat(0.0f, kTwoPi);
    // Sine and cosine of one angle give a unit vector, so multiplying by a distance puts the
    // particle exactly that far from the centre.
    p.direction = Vector2(std::sin(angle), std::cos(angle));
    *position =
        Vector4(p.direction.x * p.startDistance, p.direction.y * p.startDistance, 0.0f, position->getW());
    float size = randomFloat(sizeMin, sizeMax);
    if (PARTICLE_ENEMY_RESPAWN_SIZE_AFFECTS_SCALE) {
        size *= sizeScale;
    }
    // This value lands in colour x, which updateParticle advances as the rotation, so it acts as a
    // random start angle.
    const float hue = randomFloat(0.0f, 1.0f);
    const float multiplier =
        randomFloat(PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MIN, PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MAX);
    *colour = Vector4(hue, multiplier, size, 0.0f);
    const float spin =
        randomAround(PARTICLE_ENEMY_RESPAWN_ROTATION_SPEED, PARTICLE_ENEMY_RESPAWN_ROTATION_SPEED_VARIATION);
    // Dividing by 2 pi turns radians into turns, the unit of colour x; the random sign picks the
    // direction.
    p.rotationSpeed = spin * float(randomSign()) / kTwoPi;
    p.delay = randomFloat(0.0f, PARTICLE_ENEMY_RESPAWN_MAX_DELAY * PARTICLE_ENEMY_RESPAWN_DURATION);
    p.endDistance = randomFloat(0.0f, halfBody) * sizeScale;
    return p;
}

void ParticleRespawnBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                             Vector4* colour)
{
    // Particles are appended, so the first pass has to visit the indices in rising order from 0;
    // an index that skips ahead creates nothing and returns below.
    if (!started && index == particles.size()) {
        particles.push_back(makeParticle(position, colour));
    }
    if (index >= particles.size()) {
        return;
    }
    const RespawnParticle& p = particles[index];
    if (elapsed < p.delay) {
        // Waiting, invisible, at the start point.
        colour->setW(0.0f);
        return;
    }
    // Not clamped here: the easings clamp, so an arrived particle stays at its end point.
    const float t = inverseLerp(p.delay, p.delay + PARTICLE_ENEMY_RESPAWN_DURATION, elapsed);
    // With a delay of 1 s and a duration of 2 s, an elapsed time of 2 s gives t = 0.5. Both
    // easings share this t.
    const float distance = ease(movementEasing, p.startDistance, p.endDistance, t);
    const float alpha = ease(fadeEasing, 0.0f, 1.0f, t);
    float rotation = wrapModulo(colour->getX() + p.rotationSpeed * frameTime, 1.0f);
    // A tiny negative phase wraps to 1 in float; the phase stays below one turn.
    if (rotation >= 1.0f) {
        rotation = 0.0f;
    }
    *colour = Vector4(rotation, colour->getY(), colour->getZ(), alpha);
    *position = Vector4(p.direction.x * distance, p.direction.y * distance, 0.0f, position->getW());
}
