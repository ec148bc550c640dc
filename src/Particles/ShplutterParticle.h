#pragma once

#include "math/Vectormath.h"

#include <cstdint>

// One droplet of a splash; positions and velocity are in the emitter frame (y up).
struct ShplutterParticle
{
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Seconds left, and seconds it started with.
    float life = 0.0f;
    float lifetime = 0.0f;
    // Colour record z.
    float size = 0.0f;
    // Seconds to wait, invisible, before the droplet flies.
    float delay = 0.0f;
    // Launched towards -x.
    bool mirrored = false;
    Vectormath::Aos::Vector3 startPosition{0.0f, 0.0f, 0.0f};
    // False until the first update has drawn the launch.
    bool launched = false;
    // The side of the split the droplet is in.
    int32_t tileKind = 1;
    // Taken off the splash's live count already.
    bool countedOut = false;
};
