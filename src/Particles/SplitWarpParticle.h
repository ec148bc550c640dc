#pragma once

#include "math/Vectormath.h"

// One spark of a passage through a split; the velocity is in the emitter frame (y up).
struct SplitWarpParticle
{
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Seconds left (0 once dead), and seconds it started with.
    float life = 0.0f;
    float lifetime = 0.0f;
    // Colour record z.
    float size = 0.0f;
};
