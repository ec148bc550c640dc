/*
 * Simulates a one-shot burst of fragments. Attaching draws each fragment's random values; each
 * frame then ages the live ones, moves them and, on some frames, tests their path against solid
 * cells. The colour vector carries data: x is the rotation in turns, y a tint multiplier and z the
 * size. Each death takes one off the live count, and the effect is finished when that reaches
 * zero.
 */
#include "Particles/ParticleObjectDeathBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kTwoPi = 6.2831854820251465f;
// A fragment checks for solid cells on one frame in this many.
constexpr int32_t kCollisionPeriod = 3;
// Start phases drawn for the check counter; 3 behaves as 0 after the first step.
constexpr int32_t kCollisionPhases = 4;
constexpr int32_t kVerticalAxis = 1;
// Sides of the split that decide an upward-only launch.
constexpr int32_t kUpSide = 0;
constexpr int32_t kDownSide = 1;

} // namespace

ParticleObjectDeathBehavior::ParticleObjectDeathBehavior(const ObjectDeathParameters& parameters)
    : fadePercent(parameters.fadePercent),
      objectVelocity(parameters.objectVelocity.x, parameters.objectVelocity.y, 0.0f), parameters(parameters),
      spawnRadius(parameters.spawnRadius), tinted(parameters.tinted != 0)
{
    // These two fields are inherited, so they are assigned here and not in the initialiser list.
    gravity = parameters.gravity;
    airFriction = parameters.airFriction;
}

void ParticleObjectDeathBehavior::onAttach(ParticleEmitter* emitter)
{
    if (initialised) {
        return;
    }
    // Sampled once at the effect's own origin. It decides the upward-only launch and goes into
    // every collision test, while each fragment's own tile kind goes into integrate.
    startTileKind = tileKindAtWorld(localToWorld(Vector3(0.0f, 0.0f, 0.0f)));
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    // With 8 fragments the step is 2 pi / 8, or 45 degrees. The test on n avoids a division by
    // zero.
    const float step = n > 0 ? kTwoPi / static_cast<float>(n) : 0.0f;
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ObjectDeathParticle p;
        p.collisionPhase = randomBelow(kCollisionPhases);
        Vector3 direction(std::cos(static_cast<float>(i) * step), std::sin(static_cast<float>(i) * step),
                          0.0f);
        // Drawn even without a spawn radius, because it also picks the speed.
        const float r = randomFloat(0.0f, 1.0f);
        if (spawnRadius > 0.0f) {
            // The absolute value folds one half of the ring onto the other: on side 0 every y ends
            // up at or below zero, on side 1 at or above it. Other tile kinds keep the full ring.
            if (parameters.upwardOnly != 0 && startTileKind == kUpSide) {
                direction.setY(-std::fabs(direction.getY()));
            } else if (parameters.upwardOnly != 0 && startTileKind == kDownSide) {
                direction.setY(std::fabs(direction.getY()));
            }
            p.startPosition =
                Vector3(direction.getX() * r * spawnRadius, direction.getY() * r * spawnRadius, 0.0f);
        }
        p.life = p.lifetime = parameters.lifetime.getRandom();
        p.size = parameters.size.getRandom();
        p.rotationSpeed = parameters.rotationSpeed.getRandom();
        // The same r as the radius: fragments that start further out fly faster.
        p.velocity = direction * lerpClamped(parameters.speed.min, parameters.speed.max, r);
        // The object's velocity is in the world frame, y down.
        p.velocity.setX(p.velocity.getX() + objectVelocity.getX());
        p.velocity.setY(p.velocity.getY() - objectVelocity.getY());
        particles.push_back(p);
    }
    liveCount = n;
    initialised = true;
}

void ParticleObjectDeathBehavior::updateParticles(ParticleArrays& arrays)
{
    // The smaller of the two counts, so the loop reads past the end of neither the arrays nor the
    // fragments.
    const uint32_t n =
        arrays.count < particles.size() ? arrays.count : static_cast<uint32_t>(particles.size());
    for (uint32_t i = 0; i < n; ++i) {
        if (particles[i].life > 0.0f) {
            updateParticle(i, arrays.frameTime, &arrays.positions[i], &arrays.colours[i]);
        }
    }
}

void ParticleObjectDeathBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                                 Vector4* colour)
{
    // A dead fragment must not get past here: killParticle would count it out a second time, and
    // the unsigned liveCount could wrap below zero, so the effect would not finish.
    if (index >= particles.size() || !(particles[index].life > 0.0f)) {
        return;
    }
    ObjectDeathParticle& p = particles[index];
    p.life -= frameTime;
    // onAttach leaves the position and colour slots untouched, so the first update writes their
    // start values.
    if (!p.placed) {
        position->setXYZ(p.startPosition);
        *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        if (tinted) {
            colour->setY(randomFloat(PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MIN,
                                     PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MAX));
        }
        p.tileKind = tileKindAtWorld(localToWorld(position->getXYZ()));
        p.lastCheckedPosition = position->getXYZ();
        p.placed = true;
    }
    // A fragment that dies this frame no longer moves, but its size and fade are still written
    // below, with the life set to exactly 0.
    if (p.life <= 0.0f) {
        killParticle(p);
    } else {
        const Vector3 current = position->getXYZ();
        const Vector3 next = integrate(p.velocity, frameTime, p.tileKind, current);
        // A start phase of 2 is checked on the first frame, 1 on the second, 0 and 3 on the third;
        // after that every third frame. This spreads the tests over the frames.
        p.collisionPhase = (p.collisionPhase + 1) % kCollisionPeriod;
        const bool check = p.collisionPhase == 0;
        bool hit = false;
        if (check) {
            Vector3 reflected = p.velocity;
            int32_t axis = 0;
            // The test runs from the last checked position, not from the current one, so it also
            // spans the frames that were skipped. The reflected velocity is kept apart until a hit
            // is certain.
            hit = !moveParticleWithAxis(p.lastCheckedPosition, next, startTileKind, reflected, axis);
            if (hit) {
                // Back on the blocked axis only; the other coordinate keeps this frame's value.
                p.velocity = reflected;
                if (axis == kVerticalAxis) {
                    position->setY(p.lastCheckedPosition.getY());
                } else {
                    position->setX(p.lastCheckedPosition.getX());
                }
            }
        }
        if (!hit) {
            // Only a clear check moves the reference point and renews the tile kind; after a hit
            // both stay, so the next test starts from the same free spot.
            if (check) {
                p.lastCheckedPosition = current;
                p.tileKind = tileKindAtWorld(localToWorld(current));
            }
            position->setXYZ(next);
        }
        // The speed is in radians per second: 3.14 over a frame of 0.1 s adds about 0.05 turns.
        float turn = colour->getX() + p.rotationSpeed * frameTime / kTwoPi;
        if (turn > 1.0f) {
            turn -= 1.0f;
        }
        colour->setX(turn);
    }
    colour->setZ(p.size);
    applyLifeFade(colour, p.life, p.lifetime, fadePercent);
}

void ParticleObjectDeathBehavior::killParticle(ObjectDeathParticle& particle)
{
    particle.life = 0.0f;
    --liveCount;
}
