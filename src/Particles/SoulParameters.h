#pragma once

#include "Foundation/Range.h"
#include "Foundation/Vector2.h"

// How the wisps of a soul look and drift: the ranges each wisp draws its life (seconds), each
// velocity component and its size (colour record z) from, the source (x the world x, y an offset
// added to the emitter's own y), the per-component factor on the drawn velocity, and the creator's
// value, which the wisps do not read. A plain value: default all zero.
struct SoulParameters
{
    Range<float> lifetime;
    Range<float> velocity;
    Range<float> size;
    Vector2 source;
    Vector2 velocityScale;
    float value = 0.0f;
};
