#include "Client/GravityLeakWobbleEffect.h"

#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// An angle brought into [0, 2 pi).
float wrap(float angle)
{
    const float r = std::fmod(angle, kTwoPi);
    return r < 0.0f ? r + kTwoPi : r;
}

} // namespace

GravityLeakWobbleEffect::GravityLeakWobbleEffect(Model* model)
    : rotation(std::numbers::pi_v<float> / 2.0f), rotationAcceleration(GRAVITY_LEAKS_ROTATION_ACCELERATION),
      model(model), baseScale(model->getScale())
{
    // One draw starts both wobbles, so they keep their offset from each other.
    const float r = randomFloat(0.0f, kTwoPi);
    phaseX = wrap(GRAVITY_LEAKS_WOBBLE_OFFSET_X + r);
    phaseY = wrap(GRAVITY_LEAKS_WOBBLE_OFFSET_Y + r);
}

WobbleEffect* GravityLeakWobbleEffect::make(PaletteTarget& target)
{
    auto* model = dynamic_cast<Model*>(&target);
    return model != nullptr ? new GravityLeakWobbleEffect(model) : nullptr;
}

void GravityLeakWobbleEffect::update(float dt)
{
    // The factors apply to the scale the model has now: an owner that sets the scale every frame keeps
    // them from piling up.
    baseScale = model->getScale();
    Vectormath::Aos::Vector3 s = baseScale;
    s.setX(baseScale.getX() * (1.0f + std::sin(phaseX) * GRAVITY_LEAKS_WOBBLE_AMPLITUDE_X));
    s.setZ(baseScale.getZ() * (1.0f + std::sin(phaseY) * GRAVITY_LEAKS_WOBBLE_AMPLITUDE_Y));

    phaseX = wrap(phaseX + kTwoPi * dt * GRAVITY_LEAKS_WOBBLE_FREQUENCY_X);
    phaseY = wrap(phaseY + kTwoPi * dt * GRAVITY_LEAKS_WOBBLE_FREQUENCY_Y);
    rotation = wrap(rotation + kTwoPi * rotationSpeed * dt * GRAVITY_LEAKS_ROTATION_FREQUENCY);

    // The timer starts at 0, so the first update turns the acceleration round at once.
    directionTimer -= dt;
    if (directionTimer <= 0.0f) {
        rotationAcceleration = -rotationAcceleration;
        const float period = 1.0f / GRAVITY_LEAKS_ROTATION_DIRECTION_CHANGE_FREQUENCY;
        const float jitter = GRAVITY_LEAKS_ROTATION_DIRECTION_CHANGE_RANDOMNESS * period;
        directionTimer = randomFloat(period - jitter, period + jitter);
    }
    rotationSpeed = std::clamp(rotationSpeed + 2.0f * rotationAcceleration * dt, -1.0f, 1.0f);

    model->setScale(s);
    model->setRotationZ(rotation);
}
