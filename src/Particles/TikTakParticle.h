#pragma once

#include "math/Vectormath.h"

// One particle of a tiktak burst; positions and velocity are in the emitter frame (y up).
struct TikTakParticle
{
    // On the emitter's horizontal line.
    Vectormath::Aos::Vector3 start{0.0f, 0.0f, 0.0f};
    // Seconds left, and seconds it started with.
    float life = 0.0f;
    float lifetime = 0.0f;
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Colour record z.
    float size = 0.0f;
    // False until the first update has written the start state.
    bool placed = false;
};
