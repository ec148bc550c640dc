#pragma once

#include "math/Vectormath.h"

// One puff of a smoke column; positions and velocity are in the emitter frame (y up).
struct SmokeParticle
{
    // Where the puff (re)starts; z is its depth.
    Vectormath::Aos::Vector3 source{0.0f, 0.0f, 0.0f};
    // The current position without the sway.
    Vectormath::Aos::Vector3 position{0.0f, 0.0f, 0.0f};
    // Seconds left, and the seconds every restart gives it.
    float life = 0.0f;
    float lifetime = 0.0f;
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Drawn when the column starts; every restart draws a new speed of its own.
    float speed = 0.0f;
    // Colour record z.
    float size = 0.0f;
    // False until the first update has put the puff at its source.
    bool started = false;
    // Kept for the base fade; the smoke's own fade does not read it.
    float fadePercent = 0.0f;
    // The steepest launch angle, degrees.
    float maxAngle = 0.0f;
    // Seconds before the puff first moves.
    float delay = 0.0f;
    float swayAmplitude = 0.0f;
    float swayFrequency = 0.0f;
    float swayTimeScale = 0.0f;
};
