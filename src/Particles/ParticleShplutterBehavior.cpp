/*
 * Runs a splash whose droplets leave in mirrored pairs at growing delays. Attaching fixes each
 * droplet's side and delay, and its first update draws speed, life and size. Once the delay has
 * run out, each update ages the droplet, reacts to a change of tile kind and moves it unless a
 * solid cell blocks the way.
 */
#include "Particles/ParticleShplutterBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Random.h"

#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kRadiansPerDegree = 0.01745329238474369f;
// The side of the split whose droplets keep their vertical speed when they cross into it.
constexpr int32_t kKeepingSide = 1;

} // namespace

ParticleShplutterBehavior::ParticleShplutterBehavior(const ShplutterParameters& parameters)
    : parameters(parameters)
{
    gravity = parameters.gravity;
    airFriction = parameters.airFriction;
}

void ParticleShplutterBehavior::onAttach(ParticleEmitter* emitter)
{
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    particles.clear();
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Droplet k = i + 1 leaves with the pair k / 2: 0 alone, then (1, 2), (3, 4), ...
        const uint32_t k = i + 1;
        ShplutterParticle p;
        // Index 1 (k = 2) is mirrored and index 2 (k = 3) is not, and both wait one interval;
        // indices 3 and 4 wait two.
        p.mirrored = k % 2 == 0;
        p.delay = static_cast<float>(k / 2) * parameters.delayInterval;
        particles.push_back(p);
    }
    liveCount = static_cast<int32_t>(n);
}

void ParticleShplutterBehavior::launch(ShplutterParticle& particle) const
{
    // The angle is measured from the horizontal, in degrees until converted here. Mirroring
    // negates x alone, so the height of the throw is unaffected.
    const float angle = randomFloat(0.0f, parameters.maxAngle * kRadiansPerDegree);
    particle.velocity = Vector3(std::cos(angle), std::sin(angle), 0.0f) * parameters.speed.getRandom();
    if (particle.mirrored) {
        particle.velocity.setX(-particle.velocity.getX());
    }
    particle.life = particle.lifetime = parameters.lifetime.getRandom();
    particle.size = parameters.size.getRandom();
}

void ParticleShplutterBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                               Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    ShplutterParticle& p = particles[index];
    if (!p.launched) {
        position->setXYZ(p.startPosition);
        *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        launch(p);
        // Starting from side 1 means that a droplet found on another side at its first move counts
        // as crossing, so its vertical speed is negated there.
        p.tileKind = 1;
        p.launched = true;
    }
    if (p.delay > 0.0f) {
        // Waiting: size 0 keeps it invisible.
        p.delay -= frameTime;
        *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // Life runs only after the wait, because the branch above returns first, even in the frame
    // that uses up the delay.
    p.life -= frameTime;
    if (p.life <= 0.0f) {
        *colour = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        // Life stays at or below 0, so a later update of a dead droplet comes here again; the flag
        // keeps the count to one step per droplet.
        if (!p.countedOut) {
            p.countedOut = true;
            --liveCount;
        }
        return;
    }
    const Vector3 current = position->getXYZ();
    const int32_t kind = tileKindAtWorld(localToWorld(current));
    if (kind != p.tileKind) {
        p.velocity.setY(p.velocity.getY() * (kind == kKeepingSide ? 1.0f : -1.0f));
        p.tileKind = kind;
    }
    const Vector3 next = integrate(p.velocity, frameTime, p.tileKind, current);
    // A blocked droplet keeps its position for this frame; the velocity is passed in so that the
    // bounce can change it.
    if (moveParticle(current, next, p.tileKind, p.velocity)) {
        position->setXYZ(next);
    }
    colour->setZ(p.size);
    applyLifeFade(colour, p.life, p.lifetime, parameters.fadePercent);
}
