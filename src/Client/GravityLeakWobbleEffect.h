#pragma once

#include "Presentation/PaletteTarget.h"

#include "math/Vectormath.h"

class Model;

// The slow wobble and spin of a bubble-shaded model (gravity leaks, level-select and menu bubbles): two
// sines stretch the model's x and z scale around the scale it has when the update runs, and a spin about
// z speeds up and slows down, changing its direction every 10 to 30 seconds. Advanced by the model's
// bubble palette controller. Main thread only.
class GravityLeakWobbleEffect final : public WobbleEffect
{
public:
    // The model is not owned and must outlive the effect.
    explicit GravityLeakWobbleEffect(Model* model);

    void update(float dt) override;

    float getPhaseX() const { return phaseX; }
    float getPhaseY() const { return phaseY; }
    float getRotation() const { return rotation; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getRotationAcceleration() const { return rotationAcceleration; }
    float getDirectionTimer() const { return directionTimer; }

    // The maker the client world registers for the bubble palette controllers: an effect for a model of
    // the client world, none for any other target.
    static WobbleEffect* make(PaletteTarget& target);

private:
    float phaseX;
    float phaseY;
    float rotation;
    float rotationSpeed = 0.0f;
    float rotationAcceleration;
    float directionTimer = 0.0f;
    Model* model;
    Vectormath::Aos::Vector3 baseScale;
};
