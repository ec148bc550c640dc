#pragma once

// Movement of a value along one axis under a constant acceleration with a speed limit, as a
// closed-form function of the time since the motion was last set up instead of a step-by-step
// integration. Any change of velocity, acceleration or speed limit restarts the motion from the
// current position. A plain value; one thread at a time.
class AxisMotion
{
public:
    AxisMotion() { reset(0.0f, 0.0f, 0.0f, 0.0f); }

    // Starts a new motion at position with velocity and acceleration; the elapsed time becomes 0.
    // A speed limit of 0 leaves the position unlimited.
    void reset(float position, float velocity, float acceleration, float speedLimit);
    // Restarts from the current position and velocity with the new velocity.
    void setVelocity(float velocity);
    // Restarts from the current position and velocity when the value differs; otherwise nothing,
    // not even the elapsed time changes.
    void setAcceleration(float acceleration);
    void setSpeedLimit(float speedLimit);
    // Moves the whole trajectory so that the current position becomes `position`; the elapsed time
    // stays. getPosition returns exactly `position` until the time advances.
    void setPosition(float position);
    // Moves the whole trajectory by distance.
    void moveBy(float distance);
    void advance(float dt);

    // Position after the elapsed time: accelerated until the speed limit is reached, then at the
    // limit. NaN gives the start position.
    float getPosition() const;
    // a·t + u, held within ±max(|u|, speed limit).
    float getVelocity() const;
    // The velocity when the motion passes x: ±√|(x − p0)·2a + u²|, held within ±max(|u|, limit).
    float getVelocityAt(float x) const;
    float getAcceleration() const { return acceleration; }
    float getSpeedLimit() const { return speedLimit; }

private:
    float speedLimit = 0.0f;
    float startVelocity = 0.0f;
    float startPosition = 0.0f;
    float elapsed = 0.0f;
    float acceleration = 0.0f;
    mutable float cachedPosition = 0.0f;
    mutable bool dirty = true;
};
