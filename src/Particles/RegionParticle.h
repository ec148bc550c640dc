#pragma once

#include "math/Vectormath.h"

#include <limits>

// One mote of a particle area; positions and velocity are in the emitter frame (y up).
struct RegionParticle
{
    // Where it shows up; z is minus its depth.
    Vectormath::Aos::Vector3 start{0.0f, 0.0f, 0.0f};
    // Seconds left, and seconds it started with.
    float life = 0.0f;
    float lifetime = 0.0f;
    // Only y is set at the start.
    Vectormath::Aos::Vector3 velocity{0.0f, 0.0f, 0.0f};
    // The drawn size: the size drawn divided by the depth.
    float size = 0.0f;
    // The size drawn before the depth scaling, which picks the air friction.
    float frictionSize = 0.0f;
    // False until the first update has written the start state.
    bool placed = false;
    float fadeOutPercent = 0.0f;
    // Seconds to wait, invisible, before it shows up.
    float delay = 0.0f;
    // The share of the camera's horizontal motion it follows.
    float parallaxFactor = 0.0f;
    // The air friction over a frame of frictionFrameTime seconds, kept since frames are mostly of
    // one length; NaN until the first frame works it out.
    float frictionFrameTime = std::numeric_limits<float>::quiet_NaN();
    float frictionOverFrame = 1.0f;
};
