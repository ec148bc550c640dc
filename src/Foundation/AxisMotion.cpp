/*
 * Computes position and velocity directly from the start values and the elapsed time, so errors do
 * not build up from step to step. Changes to the motion go through reset, which makes the current
 * state the new start. The position is cached: whatever alters the trajectory or the time marks it
 * dirty, and the next getPosition computes it again.
 */
#include "Foundation/AxisMotion.h"

#include "Foundation/Vector2.h"

#include <algorithm>
#include <cmath>

namespace {

float clampToLimit(float v, float limit)
{
    if (v < -limit) {
        return -limit;
    }
    return v > limit ? limit : v;
}

} // namespace

void AxisMotion::reset(float position, float velocity, float newAcceleration, float newSpeedLimit)
{
    startPosition = position;
    startVelocity = velocity;
    acceleration = newAcceleration;
    speedLimit = newSpeedLimit;
    elapsed = 0.0f;
    dirty = true;
}

void AxisMotion::setVelocity(float velocity)
{
    // The current position is computed as an argument, before reset overwrites the start values
    // and the time it depends on.
    reset(getPosition(), velocity, acceleration, speedLimit);
}

void AxisMotion::setAcceleration(float newAcceleration)
{
    if (newAcceleration != acceleration) {
        reset(getPosition(), getVelocity(), newAcceleration, speedLimit);
    }
}

void AxisMotion::setSpeedLimit(float newSpeedLimit)
{
    if (newSpeedLimit != speedLimit) {
        reset(getPosition(), getVelocity(), acceleration, newSpeedLimit);
    }
}

void AxisMotion::setPosition(float position)
{
    // Shifts the start by the difference: with a start of 2 and a current position of 5, a request
    // for 10 moves the start to 7. Velocity and elapsed time are unaffected.
    startPosition += position - getPosition();
    // The recomputed sum could differ from the requested position in its last bit; a caller that
    // places a body against a wall expects to read back exactly where it put it.
    cachedPosition = position;
    dirty = false;
}

void AxisMotion::moveBy(float distance)
{
    startPosition += distance;
    dirty = true;
}

void AxisMotion::advance(float dt)
{
    elapsed += dt;
    dirty = true;
}

float AxisMotion::getPosition() const
{
    if (!dirty) {
        return cachedPosition;
    }
    // The time at which the speed limit is reached and the velocity kept from then on.
    float limitTime = elapsed;
    float limitVelocity = 0.0f;
    if (acceleration != 0.0f && speedLimit != 0.0f) {
        // Already at or beyond the limit and accelerating the same way: the start velocity is kept
        // throughout. With a limit of 5, a start velocity of 8 stays 8.
        if (signum(acceleration) == signum(startVelocity) && speedLimit <= std::fabs(startVelocity)) {
            limitTime = 0.0f;
            limitVelocity = startVelocity;
        } else {
            limitVelocity = signum(acceleration) * speedLimit;
            limitTime = (limitVelocity - startVelocity) / acceleration;
        }
    }
    // Splits the elapsed time into an accelerated part and a part at constant speed. From rest
    // with acceleration 2 and limit 4, the limit is reached at 2; after 3 the distance is 4 for
    // the first part plus 1 × 4, so 8. Without acceleration or limit the second part is 0.
    const float accelerating = std::min(elapsed, limitTime);
    const float atLimit = std::max(elapsed - limitTime, 0.0f);
    float position = startPosition +
                     (startVelocity * accelerating + acceleration * 0.5f * accelerating * accelerating) +
                     atLimit * limitVelocity;
    if (std::isnan(position)) {
        position = startPosition;
    }
    cachedPosition = position;
    dirty = false;
    return position;
}

float AxisMotion::getVelocity() const
{
    const float limit = std::max(std::fabs(startVelocity), speedLimit);
    return clampToLimit(acceleration * elapsed + startVelocity, limit);
}

float AxisMotion::getVelocityAt(float x) const
{
    // The squared velocity at x. With start velocity 3, acceleration 2 and a distance of 4 it is
    // 16 + 9 = 25, giving 5. Where the motion never reaches x it is negative, and the result takes
    // that sign.
    const float s = (x - startPosition) * acceleration * 2.0f + startVelocity * startVelocity;
    const float limit = std::max(std::fabs(startVelocity), speedLimit);
    return clampToLimit(signum(s) * std::sqrt(std::fabs(s)), limit);
}
