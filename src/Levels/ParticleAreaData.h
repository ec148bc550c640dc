#pragma once

#include "Foundation/Rectangle.h"

// One particle area of a chunk: its area in cells and the parameters of the particles the particle
// system emits over it. A new one is all zero. A plain value.
struct ParticleAreaData
{
    Rectanglei area;
    float speedMin = 0.0f;
    float speedMax = 0.0f;
    float depthMin = 0.0f;
    float depthMax = 0.0f;
    float lifetimeMin = 0.0f;
    float lifetimeMax = 0.0f;
    float airFriction = 0.0f;
    float gravityEffect = 0.0f;
    float density = 0.0f;
    float fadeInPercent = 0.0f;
    float fadeOutPercent = 0.0f;
    float reappearanceMin = 0.0f;
    float reappearanceMax = 0.0f;
    float sizeMin = 0.0f;
    float sizeMax = 0.0f;
    bool secretLevelFireworks = false;
};
