#pragma once

#include "Foundation/Range.h"
#include "Foundation/Vector2.h"

// How a column of smoke puffs looks and rises: the source (x the world x, y an offset added to the
// emitter's own y), the ranges each puff draws its life (seconds), size (colour record z) and rising
// speed from, and the half width of the random sideways offset of the source (0 or less: none). A
// plain value: default all zero.
struct SmokeParameters
{
    Vector2 source;
    Range<float> lifetime;
    Range<float> size;
    Range<float> speed;
    float spread = 0.0f;
};
