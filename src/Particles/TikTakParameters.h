#pragma once

#include "Foundation/Range.h"

// How the burst off a tiktak looks and flies: the ranges each particle draws its life (seconds),
// size (colour record z), vertical launch speed and start x (world) from. A plain value: default all
// zero.
struct TikTakParameters
{
    Range<float> lifetime;
    Range<float> size;
    Range<float> speed;
    Range<float> x;
};
