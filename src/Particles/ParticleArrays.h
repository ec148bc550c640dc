#pragma once

#include "math/Vectormath.h"

#include <cstdint>

// The per-particle data an emitter hands its behaviour each frame. Positions are particle centres in
// the emitter frame (y up); a colour record is (rotation phase in turns, colour multiplier, size,
// alpha). Both arrays hold count entries, allocated once by the emitter.
struct ParticleArrays
{
    uint32_t count = 0;
    float frameTime = 0.0f;
    Vectormath::Aos::Vector4* positions = nullptr;
    Vectormath::Aos::Vector4* colours = nullptr;
};
