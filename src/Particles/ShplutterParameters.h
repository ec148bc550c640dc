#pragma once

#include "Foundation/Range.h"

// How a splash of droplets looks and moves: the ranges each droplet draws its life (seconds), size
// (colour record z) and launch speed (units per second) from, the largest launch angle above the
// horizontal (degrees), the fade, the physics and the seconds between two launched pairs. A plain
// value: default all zero.
struct ShplutterParameters
{
    Range<float> lifetime;
    Range<float> size;
    Range<float> speed;
    float maxAngle = 0.0f;
    float fadePercent = 0.0f;
    float gravity = 0.0f;
    float airFriction = 0.0f;
    float delayInterval = 0.0f;
};

// The presets of the fin, head and landing splashes, read from the constants at the time of the call;
// the gravity is the constant's effect negated.
ShplutterParameters makeFinShplutterParameters();
ShplutterParameters makeHeadShplutterParameters();
ShplutterParameters makeLandingShplutterParameters();
