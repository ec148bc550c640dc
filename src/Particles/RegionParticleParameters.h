#pragma once

#include "Foundation/Range.h"
#include "Foundation/Rectangle.h"

// How the particles floating over an area of a level look and move: the ranges each particle draws
// its life (seconds), size before depth scaling, start vertical speed, wait before it shows up
// (seconds) and depth from, the area in level cells, the physics and the fades in and out (percent
// of the life). A plain value: default all zero.
struct RegionParticleParameters
{
    Range<float> lifetime;
    Range<float> size;
    Range<float> speed;
    Range<float> reappearance;
    Range<float> depth;
    Rectanglei area;
    float airFriction = 0.0f;
    float gravity = 0.0f;
    float fadeInPercent = 0.0f;
    float fadeOutPercent = 0.0f;
};
