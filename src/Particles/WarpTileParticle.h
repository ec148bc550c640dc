#pragma once

#include "math/Vectormath.h"

// One particle of a warp tile strip; positions and velocity are in the emitter frame (y up).
struct WarpTileParticle
{
    // Its place when built; the pull draws it back to this line across the strip.
    Vectormath::Aos::Vector3 start{0.0f, 0.0f, 0.0f};
    // False until the first update has written the start state.
    bool placed = false;
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Colour record z.
    float size = 0.0f;
    // The position without the wobble.
    Vectormath::Aos::Vector3 basePosition{0.0f, 0.0f, 0.0f};
    // The start speeds, which cap the speed on each axis.
    float maxSpeedX = 0.0f;
    float maxSpeedY = 0.0f;
};
