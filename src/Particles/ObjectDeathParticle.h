#pragma once

#include "math/Vectormath.h"

#include <cstdint>

// One fragment of a death burst; positions and velocity are in the emitter frame (y up).
struct ObjectDeathParticle
{
    // Where the last collision check left the fragment.
    Vectormath::Aos::Vector3 lastCheckedPosition{0.0f, 0.0f, 0.0f};
    // Counts frames 0..2 between collision checks; starts at a random 0..3 to stagger them.
    int32_t collisionPhase = 0;
    // The side of the split under the fragment.
    int32_t tileKind = 1;
    Vectormath::Aos::Vector3 startPosition{0.0f, 0.0f, 0.0f};
    // Seconds left, and seconds it started with.
    float life = 0.0f;
    float lifetime = 0.0f;
    // Radians per second.
    float rotationSpeed = 0.0f;
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Colour record z.
    float size = 0.0f;
    // False until the first update has written the start state.
    bool placed = false;
};
