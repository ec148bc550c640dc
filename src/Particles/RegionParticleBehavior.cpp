/*
 * Moves the ambient motes of a level area, with one record per emitter particle drawn when the
 * emitter is attached. The first update of a record writes its start position with zero colour,
 * the wait then counts down, and after that each update takes time off the life, applies the
 * parallax, steps the physics, tests the move against the tiles and writes size and fade into the
 * colour. A record whose life has dropped below 0 is replaced by a fresh draw and goes through the
 * same phases again.
 */
#include "Particles/RegionParticleBehavior.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/detail/TileKind.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <algorithm>
#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr int32_t kAxisHorizontal = 0;
// The side of the split whose gravity points up the emitter frame.
constexpr int32_t kUprightSide = 1;

} // namespace

RegionParticleBehavior::RegionParticleBehavior(const RegionParticleParameters& parameters, bool parallax)
    : parameters(parameters), parallax(parallax)
{
    // Both fields are inherited. stepRegion reads this gravity, but its friction comes from
    // frictionFactor, not from airFriction.
    gravity = parameters.gravity;
    airFriction = parameters.airFriction;
}

float RegionParticleBehavior::parallaxOf(float depth)
{
    // Negated so that a NaN depth also gives 0.
    if (!(depth >= 1.0f)) {
        return 0.0f;
    }
    // Depth 4 gives q = 2 and a share of 0.5; depth 7 gives q = 3 and about 0.67. The share nears
    // 1 with depth.
    const float q = (depth - 1.0f) / 3.0f + 1.0f;
    return 1.0f - 1.0f / q;
}

RegionParticle RegionParticleBehavior::newParticle() const
{
    RegionParticle p;
    p.life = p.lifetime = parameters.lifetime.getRandom();
    p.delay = parameters.reappearance.getRandom();
    const float value = parameters.size.getRandom();
    p.frictionSize = value;
    p.fadeOutPercent = parameters.fadeOutPercent;
    const Rectanglei& area = parameters.area;
    const float x = randomFloat(static_cast<float>(area.left), static_cast<float>(area.right));
    const float y = randomFloat(static_cast<float>(area.top), static_cast<float>(area.bottom));
    const float h = static_cast<float>(area.bottom) - static_cast<float>(area.top);
    const float depth = parameters.depth.getRandom();
    const Vector3 origin =
        getEmitter() != nullptr ? getEmitter()->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    // For an origin y of minus the area's top, the drawn y lands between -h and 0. With top 10,
    // bottom 14 and origin y -10, a draw of 12 gives -10 + 12 - 4 = -2.
    p.start = Vector3(x - origin.getX(), origin.getY() + y - h, -depth);
    // A positive speed starts the mote against the pull that stepRegion gives a positive gravity
    // on that side.
    const float sign = tileKindAtWorld(localToWorld(p.start)) == kUprightSide ? -1.0f : 1.0f;
    p.velocity = Vector3(0.0f, sign * parameters.speed.getRandom(), 0.0f);
    p.size = value / depth;
    p.parallaxFactor = parallaxOf(depth);
    return p;
}

Rectanglef RegionParticleBehavior::getInitialBounds()
{
    // The rectangle is relative to the emitter: an area from x 10 to 16 with the emitter at 10
    // gives x 0 and width 6.
    const Vector2 world = getEmitter() != nullptr ? getEmitter()->getPosition() : Vector2(0.0f, 0.0f);
    const Rectanglei& area = parameters.area;
    return Rectanglef(static_cast<float>(area.left) - world.x, static_cast<float>(area.top) - world.y,
                      static_cast<float>(area.right) - static_cast<float>(area.left),
                      static_cast<float>(area.bottom) - static_cast<float>(area.top));
}

void RegionParticleBehavior::onAttach(ParticleEmitter* emitter)
{
    // Attaching again drops the old motes. A null emitter leaves the list empty, and
    // updateParticle then returns at once.
    particles.clear();
    const uint32_t n = emitter != nullptr ? emitter->getParticleCount() : 0;
    particles.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        particles.push_back(newParticle());
    }
}

// Starts from the mote's start x, not its current one, so the shift does not add up from frame to
// frame.
float RegionParticleBehavior::parallaxX(const RegionParticle& particle) const
{
    Camera* camera = getClientServices().getCamera();
    const float originX = getEmitter() != nullptr ? getEmitter()->getTranslation().getX() : 0.0f;
    const float startX = particle.start.getX() + originX;
    if (camera == nullptr) {
        return particle.start.getX();
    }
    const float z = camera->getZoom() / CAMERA_ZOOM;
    // At z = 1 this is 1 whatever the constant is. With the camera at 20, the start at 10, a
    // factor of 0.5 and k = 1, the mote stands at 15 before the origin is taken off.
    const float k = 1.0f - PARTICLE_REGION_PARRALAX_ZOOM_EFFECT + PARTICLE_REGION_PARRALAX_ZOOM_EFFECT / z;
    return (camera->getPosition().x - startX) * particle.parallaxFactor * k + startX - originX;
}

void RegionParticleBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                            Vector4* colour)
{
    if (index >= particles.size()) {
        return;
    }
    RegionParticle& p = particles[index];
    // Falls through after placing, so a mote without a wait already moves in this update. The zero
    // alpha written here lasts through the wait, which returns before the colour is touched.
    if (!p.placed) {
        position->setXYZ(p.start);
        *colour = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        p.placed = true;
    }
    if (p.delay > 0.0f) {
        p.delay -= frameTime;
        return;
    }
    // Strictly below 0: a life cut to exactly 0 by a wall gets one more update, whose decrement
    // takes it under 0, and the mote is drawn anew on the update after.
    if (p.life < 0.0f) {
        // Placed, invisible, on its next update.
        p = newParticle();
        return;
    }
    p.life -= frameTime;
    const Vector3 current = position->getXYZ();
    // Taken before the move, so gravity and the collision test both use the side the mote is
    // leaving from.
    tileKind = tileKindAtWorld(localToWorld(current));
    Vector3 next = current;
    if (parallax && p.parallaxFactor != 0.0f) {
        next.setX(parallaxX(p));
    }
    // The NaN in a new record equals nothing, so this negated test forces the first calculation,
    // also after a restart with another size.
    if (!(frameTime == p.frictionFrameTime)) {
        p.frictionFrameTime = frameTime;
        p.frictionOverFrame = frictionFactor(p.frictionSize, frameTime);
    }
    next = stepRegion(p.velocity, frameTime, tileKind, next, p.frictionOverFrame);
    int32_t axis = 0;
    // A refused move leaves the position record as it was; axis is read only in that case.
    if (moveParticleWithAxis(current, next, tileKind, p.velocity, axis)) {
        position->setXYZ(next);
    } else if (axis == kAxisHorizontal) {
        // A wall ends the mote's life; floors and ceilings only bounce it. A life already spent stays
        // below 0, so a mote the camera keeps pushing into the wall still starts again next update.
        p.life = std::min(p.life, 0.0f);
    }
    // Colour z carries the size. The fade comes after the collision test so that it sees a life a
    // wall has just cut.
    colour->setZ(p.size);
    applyLifeFade(colour, p.life, p.lifetime, p.fadeOutPercent);
}

// updateParticle calls stepRegion directly with its cached factor, so overriding this method does
// not change how it moves the motes.
Vector3 RegionParticleBehavior::integrateRegion(Vector3& velocity, float frameTime, int32_t side,
                                                const Vector3& position, float frictionSize)
{
    return stepRegion(velocity, frameTime, side, position, frictionFactor(frictionSize, frameTime));
}

float RegionParticleBehavior::frictionFactor(float frictionSize, float frameTime) const
{
    const float t = inverseLerp(parameters.size.min, parameters.size.max, frictionSize);
    const float f = lerpClamped(PARTICLE_REGION_AIR_FRICTION_MIN, PARTICLE_REGION_AIR_FRICTION_MAX, t);
    // f is the factor for a sixtieth of a second. The power fits it to the frame: 0.9 over a
    // thirtieth gives 0.81, so the loss per second does not depend on the frame rate.
    return std::pow(f, frameTime * 60.0f);
}

Vector3 RegionParticleBehavior::stepRegion(Vector3& velocity, float frameTime, int32_t side, const Vector3& position,
                                           float friction) const
{
    const float g = (side == kUprightSide ? 1.0f : -1.0f) * gravity;
    // Friction comes first, then gravity, and the new velocity moves the mote. On side 1 with
    // gravity 2, speed 1, friction 0.5 and a frame of 0.5, the speed becomes 1.5 and the move
    // 0.75.
    velocity *= friction;
    velocity.setY(velocity.getY() + g * frameTime);
    return position + velocity * frameTime;
}

void RegionParticleBehavior::applyLifeFade(Vector4* colour, float life, float lifetime, float fadePercent)
{
    // The share of life left, running from 1 down to 0.
    const float r = life / lifetime;
    const float fadeIn = parameters.fadeInPercent / 100.0f;
    // With fadeInPercent 80, r = 1 gives alpha 0 and r = 0.9 gives 0.5. This is tested first, so
    // the fade in wins where it overlaps the fade out.
    if (r > fadeIn) {
        colour->setW(1.0f - inverseLerp(fadeIn, 1.0f, r));
        return;
    }
    // The last frame of the fade in stops short of 1, and the base fade only ever scales the alpha
    // down: until the fade out begins the mote is set fully visible, so it is from then on.
    if (r > 1.0f - fadePercent / 100.0f) {
        colour->setW(1.0f);
        return;
    }
    // With fadePercent 70 this is reached once r is 0.3 or less.
    ParticleBehavior::applyLifeFade(colour, life, lifetime, fadePercent);
}
