/*
 * Moves particles inside a strip and adds a sine wobble to what is shown. onAttach draws the
 * starts, and updateParticles advances the shared clock before the base loop runs. Each update
 * restores the position without wobble, pulls the particle towards its start line, turns it back
 * at the strip's ends, stores the result and only then adds the wobble. That order has to stay, or
 * the wobble would build up in the motion.
 */
#include "Particles/ParticleWarpTileBehavior.h"

#include "Particles/ParticleEmitter.h"

#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"

#include <algorithm>
#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// How far inside the strip's end a bounced particle is put.
constexpr float kInset = 0.001f;

} // namespace

ParticleWarpTileBehavior::ParticleWarpTileBehavior(const WarpTileParameters& parameters)
    : parameters(parameters)
{
    // Every preset pulls with the general strength; the behaviour never integrates, so no friction.
    gravity = -PARTICLE_WARP_TILE_GRAVITY;
}

void ParticleWarpTileBehavior::onAttach(ParticleEmitter* emitter)
{
    time = 0.0f;
    particles.clear();
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    const Vector3 origin = emitter != nullptr ? emitter->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    const float height = parameters.areaY.max - parameters.areaY.min;
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        WarpTileParticle p;
        const float x = parameters.areaX.getRandom() - origin.getX();
        // With areaY from 2 to 6 the height is 4, so for an origin at 0 the starts lie between −2
        // and 2. keepInArea shifts its bounds the same way, and the two have to change together.
        const float y = origin.getY() + parameters.areaY.getRandom() - height;
        p.start = Vector3(x, y, 0.0f);
        const float vx = parameters.velocity.getRandom();
        const float vy = parameters.velocity.getRandom();
        p.velocity = Vector3(vx, vy, 0.0f);
        // Kept as absolute values because std::clamp needs a lower bound no greater than the upper
        // one. A drawn speed of 0 leaves the pull no effect on that axis.
        p.maxSpeedX = std::fabs(vx);
        p.maxSpeedY = std::fabs(vy);
        p.size = parameters.size.getRandom();
        particles.push_back(p);
    }
    liveCount = static_cast<int32_t>(n);
}

Rectanglef ParticleWarpTileBehavior::getInitialBounds()
{
    const Vector2 world = getEmitter() != nullptr ? getEmitter()->getPosition() : Vector2(0.0f, 0.0f);
    // The area relative to the emitter: x from 10 to 14 with the emitter at 12 gives a left of −2
    // and a width of 4.
    return Rectanglef(parameters.areaX.min - world.x, parameters.areaY.min - world.y,
                      parameters.areaX.max - parameters.areaX.min,
                      parameters.areaY.max - parameters.areaY.min);
}

void ParticleWarpTileBehavior::updateParticles(ParticleArrays& arrays)
{
    // Advanced once per frame and before the loop, so the particles of one frame wobble by the
    // same time.
    time += arrays.frameTime;
    ParticleBehavior::updateParticles(arrays);
}

void ParticleWarpTileBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                              Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    WarpTileParticle& p = particles[index];
    if (!p.placed) {
        placeParticle(p, position, colour);
    } else {
        position->setXYZ(p.basePosition);
    }
    Vector3 current = position->getXYZ();
    // A constant pull towards the start line, the speed capped by the start speed; on the line
    // itself the sign is −1.
    if (acrossX()) {
        const float sign = p.start.getX() < current.getX() ? 1.0f : -1.0f;
        // With gravity at −4 and a frame of 0.1, a particle right of its start gains −0.4 and one
        // left of it +0.4, so both head back.
        p.velocity.setX(
            std::clamp(p.velocity.getX() + sign * gravity * frameTime, -p.maxSpeedX, p.maxSpeedX));
    } else {
        const float sign = p.start.getY() < current.getY() ? 1.0f : -1.0f;
        p.velocity.setY(
            std::clamp(p.velocity.getY() + sign * gravity * frameTime, -p.maxSpeedY, p.maxSpeedY));
    }
    Vector3 next = current + p.velocity * frameTime;
    keepInArea(current, next, p.velocity);
    position->setXYZ(next);
    p.basePosition = next;
    // Added after the bounds test, so the shown position may pass the strip's end while the stored
    // one stays inside.
    applyWobble(position, index, p);
    colour->setZ(p.size);
}

void ParticleWarpTileBehavior::keepInArea(const Vector3& /*from*/, Vector3& to, Vector3& velocity)
{
    const Vector3 origin =
        getEmitter() != nullptr ? getEmitter()->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    if (parameters.orientation == 0) {
        const float right = parameters.areaX.max - origin.getX();
        const float left = parameters.areaX.min - origin.getX();
        if (to.getX() > right) {
            velocity.setX(-velocity.getX());
            // Put just inside: 5.2 against an end at 5 becomes 4.999. Left beyond the end, it
            // could test as outside again in the next frame and have its velocity turned outwards.
            to.setX(right - kInset);
        } else if (to.getX() < left) {
            velocity.setX(-velocity.getX());
            to.setX(left + kInset);
        }
        return;
    }
    const float height = parameters.areaY.max - parameters.areaY.min;
    const float top = origin.getY() + parameters.areaY.max - height;
    const float bottom = origin.getY() + parameters.areaY.min - height;
    if (to.getY() > top) {
        velocity.setY(-velocity.getY());
        to.setY(top - kInset);
    } else if (to.getY() < bottom) {
        velocity.setY(-velocity.getY());
        to.setY(bottom + kInset);
    }
}

void ParticleWarpTileBehavior::placeParticle(WarpTileParticle& particle, Vector4* position, Vector4* colour)
{
    position->setXYZ(particle.start);
    *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    particle.placed = true;
}

void ParticleWarpTileBehavior::applyWobble(Vector4* position, uint32_t /*index*/,
                                           const WarpTileParticle& /*particle*/)
{
    const float d = wobbleOffset(position->getXYZ());
    if (acrossX()) {
        position->setX(position->getX() + d);
    } else {
        position->setY(position->getY() + d);
    }
}

float ParticleWarpTileBehavior::wobbleOffset(const Vector3& position)
{
    const float along = parameters.orientation == 0 ? position.getX() : position.getY();
    const float t = time * parameters.sineTimeScale;
    // The first sine varies with the place along the strip, which makes the wave. The second is
    // the same for the whole strip and scales that wave, so the wobble vanishes everywhere when it
    // passes through 0, as it does at time 0.
    return parameters.sineAmplitude * fastSine(t + along * parameters.sineFrequency) * fastSine(t);
}
