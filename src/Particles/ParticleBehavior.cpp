#include "Particles/ParticleBehavior.h"

#include "Particles/ParticleEmitter.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <cmath>
#include <cstdint>
#include <utility>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr int32_t kAxisHorizontal = 0;
constexpr int32_t kAxisVertical = 1;
// The side of the split whose gravity points up the emitter frame.
constexpr int32_t kUprightSide = 1;

// The cell coordinate of a world coordinate (its floor), without a library call; coordinates
// beyond the int range (and NaN) fall in the outermost cells.
int32_t cellOf(float v)
{
    constexpr float kLimit = 2.0e9f;
    if (!(v > -kLimit && v < kLimit)) {
        return v > 0.0f ? INT32_MAX : INT32_MIN;
    }
    const auto i = static_cast<int32_t>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

} // namespace

void ParticleBehavior::updateParticles(ParticleArrays& arrays)
{
    for (uint32_t i = 0; i < arrays.count; ++i) {
        updateParticle(i, arrays.frameTime, &arrays.positions[i], &arrays.colours[i]);
    }
}

bool ParticleBehavior::isOnScreen()
{
    Camera* camera = getClientServices().getCamera();
    if (emitter == nullptr || camera == nullptr) {
        return true;
    }
    const float x = emitter->getTranslation().getX();
    float a = emitter->getBoundsMinX();
    float b = emitter->getBoundsMaxX();
    if (a > b) {
        std::swap(a, b);
    }
    const Rectanglef view = camera->getVisibleRect();
    return !(view.getRight() < x + a || view.getLeft() > x + b);
}

bool ParticleBehavior::moveParticle(const Vector3& from, const Vector3& to, int32_t tileKind, Vector3& velocity)
{
    int32_t axis = 0;
    return moveParticleWithAxis(from, to, tileKind, velocity, axis);
}

bool ParticleBehavior::moveParticleWithAxis(const Vector3& from, const Vector3& to, int32_t /*tileKind*/,
                                            Vector3& velocity, int32_t& axis)
{
    if (!hitsSolidTile(to, from, axis)) {
        return true;
    }
    if (axis == kAxisHorizontal) {
        velocity.setX(-velocity.getX());
    } else {
        velocity.setY(-velocity.getY());
    }
    return false;
}

Vector3 ParticleBehavior::integrate(Vector3& velocity, float frameTime, int32_t tileKind, const Vector3& position)
{
    const float g = (tileKind == kUprightSide ? 1.0f : -1.0f) * gravity;
    if (frameTime != cachedFrameTime) {
        cachedFrameTime = frameTime;
        cachedFrictionFactor = std::pow(airFriction, frameTime * 60.0f);
    }
    velocity *= cachedFrictionFactor;
    velocity.setY(velocity.getY() + g * frameTime);
    return position + velocity * frameTime;
}

void ParticleBehavior::applyLifeFade(Vector4* colour, float life, float lifetime, float fadePercent)
{
    const float r = life / lifetime;
    const float s = 1.0f - fadePercent / 100.0f;
    if (r <= s) {
        colour->setW(colour->getW() * (r / s));
    }
}

void ParticleBehavior::attach(ParticleEmitter* value)
{
    if (emitter != nullptr) {
        onDetach();
    }
    emitter = value;
    onAttach(value);
}

Vector2 ParticleBehavior::localToWorld(const Vector3& local) const
{
    const Vector3 origin = emitter != nullptr ? emitter->getTranslation() : Vector3(0.0f, 0.0f, 0.0f);
    return Vector2(origin.getX() + local.getX(), -(origin.getY() + local.getY()));
}

bool ParticleBehavior::hitsSolidTile(const Vector3& to, const Vector3& from, int32_t& axis) const
{
    const Vector2 a = localToWorld(from);
    const Vector2 b = localToWorld(to);
    if (cellOf(a.x) == cellOf(b.x) && cellOf(a.y) == cellOf(b.y)) {
        return false;
    }
    LevelServices& level = getLevelServices();
    const Vector2 corner(a.x, b.y);
    Vector2 hit;
    if (level.findSolidAlongAxis(a, corner, kAxisVertical, hit)) {
        axis = kAxisVertical;
        return true;
    }
    if (level.findSolidAlongAxis(corner, b, kAxisHorizontal, hit)) {
        axis = kAxisHorizontal;
        return true;
    }
    return false;
}
