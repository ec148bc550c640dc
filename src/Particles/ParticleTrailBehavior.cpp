/*
 * Lays a pool of particles along the path of a player's trail. Each frame updateParticles turns
 * the distance moved into a spawn budget, which updateParticle spends as waiting particles run out
 * of delay. A particle waits, fades in, is shown, fades out and rests, and its phase is read from
 * delay, life and alpha rather than kept in a field of its own. The first pass after onAttach also
 * builds the pool.
 */
#include "Particles/ParticleTrailBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/TrailManager.h"

#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <algorithm>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

float clampedAlpha(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

void ParticleTrailBehavior::onAttach(ParticleEmitter* emitter)
{
    initialised = false;
    particles.clear();
    const uint32_t count = emitter != nullptr ? emitter->getParticleCount() : 0;
    particles.reserve(count);
    budgetLimit = static_cast<int32_t>(count);
}

void ParticleTrailBehavior::startEmitting()
{
    Vector2 position;
    if (getClientServices().getPlayerPosition(static_cast<int32_t>(trailIndex), position)) {
        // The next update measures its path from here, not from where the trail point was last
        // seen.
        currentPosition = position;
        emitting = true;
    }
}

void ParticleTrailBehavior::updateParticles(ParticleArrays& arrays)
{
    // Saved before the new read; with no manager both positions stay equal and the budget is 0.
    previousPosition = currentPosition;
    if (const TrailManager* trails = TrailManager::getCurrent()) {
        currentPosition = trails->getTrailPosition(static_cast<int32_t>(trailIndex));
    }
    float budget = 0.0f;
    if (currentPosition != previousPosition) {
        budget = (currentPosition - previousPosition).length() * TRAIL_PARTICLE_DENSITY;
    }
    // A jump longer than the pool can fill (or one that overflows) lays the whole pool down at most.
    const auto limit = static_cast<float>(budgetLimit);
    if (!(budget < limit)) {
        budget = limit;
    }
    if (!(budget > 0.0f)) {
        budget = 0.0f;
    }
    spawnBudget = static_cast<int32_t>(budget);
    // Turns the fraction into a chance: 7.5 gives 7, and 8 about half the time. At the limit the
    // fraction is 0, so the pool's size is not passed.
    if (randomFloat(0.0f, 1.0f) < budget - static_cast<float>(spawnBudget)) {
        ++spawnBudget;
    }
    // The base loop, with the calls bound to this final class.
    for (uint32_t i = 0; i < arrays.count; ++i) {
        updateParticle(i, arrays.frameTime, &arrays.positions[i], &arrays.colours[i]);
    }
    initialised = true;
}

void ParticleTrailBehavior::prepare(TrailParticle& p, Vector4* position, Vector4* colour)
{
    position->setXYZ(Vector3(0.0f, 0.0f, 0.0f));
    p.life = 0.0f;
    p.alpha = 0.0f;
    p.fadeTime = 0.0f;
    p.delay = randomFloat(TRAIL_PARTICLE_DELAY_MIN, TRAIL_PARTICLE_DELAY_MAX);
    p.fadeDuration = randomFloat(TRAIL_PARTICLE_FADE_DURATION_MIN, TRAIL_PARTICLE_FADE_DURATION_MAX);
    const float phase = randomFloat(0.0f, 1.0f);
    const float multiplier =
        randomFloat(PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MIN, PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MAX);
    const float size = randomAround(TRAIL_PARTICLE_SIZE, TRAIL_PARTICLE_SIZE_VARIATION);
    *colour = Vector4(phase, multiplier, size, 0.0f);
}

void ParticleTrailBehavior::layDown(TrailParticle& p, Vector4* position)
{
    const float t = randomFloat(0.0f, 1.0f);
    const float x = lerpClamped(previousPosition.x, currentPosition.x, t);
    const float y = lerpClamped(previousPosition.y, currentPosition.y, t);
    const float offsetX = randomFloat(TRAIL_POSITION_OFFSET_X_MIN, TRAIL_POSITION_OFFSET_X_MAX);
    const float offsetY = randomFloat(TRAIL_POSITION_OFFSET_Y_MIN, TRAIL_POSITION_OFFSET_Y_MAX);
    // The offset is added after y is flipped: a path point (3, 5) becomes (3, −5) plus the offset.
    position->setXYZ(Vector3(x + offsetX, -y + offsetY, 0.0f));
    p.life = randomFloat(TRAIL_PARTICLE_LIFETIME_MIN, TRAIL_PARTICLE_LIFETIME_MAX);
}

void ParticleTrailBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                           Vector4* colour)
{
    // Each call of the first pass appends one particle, so the indices have to come in order from
    // 0.
    if (!initialised) {
        particles.emplace_back();
        prepare(particles.back(), position, colour);
    }
    if (index >= particles.size()) {
        return;
    }
    TrailParticle& p = particles[index];
    // The order of these tests tells the phases apart. Once laid down, a particle keeps a delay of
    // 0 or less until prepare draws a new one.
    if (p.delay > 0.0f) {
        p.delay -= frameTime;
        if (p.delay <= 0.0f) {
            if (spawnBudget < 1) {
                // Tries again in the next frame rather than waiting a whole new delay.
                p.delay = 0.0001f;
            } else {
                layDown(p, position);
                --spawnBudget;
            }
        }
    } else if (p.life > 0.0f && p.alpha < 1.0f) {
        p.fadeTime += frameTime;
        // Life does not run during the fade in. At 0.1 into a fade of 0.4 alpha is 0.25; a
        // duration of 0 jumps to 1 without dividing by it.
        p.alpha = p.fadeDuration > 0.0f ? clampedAlpha(inverseLerp(0.0f, p.fadeDuration, p.fadeTime)) : 1.0f;
        colour->setW(p.alpha);
    } else if (p.life > 0.0f) {
        // Held at 0 while shown, so the fade out counts from its beginning.
        p.fadeTime = 0.0f;
        p.life -= frameTime;
    } else if (p.alpha > 0.0f) {
        p.fadeTime += frameTime;
        // The bounds are swapped so that alpha falls: 0.1 into a fade of 0.4 gives 0.75.
        p.alpha = p.fadeDuration > 0.0f ? clampedAlpha(inverseLerp(p.fadeDuration, 0.0f, p.fadeTime)) : 0.0f;
        colour->setW(p.alpha);
    } else if (emitting) {
        prepare(p, position, colour);
    }
}
