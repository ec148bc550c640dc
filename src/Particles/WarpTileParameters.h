#pragma once

#include "Foundation/Range.h"

#include <cstdint>

// How the shimmer over a strip of warp tiles looks and moves: the ranges each particle draws its size
// (colour record z) and each start velocity component from, the strip's world extents, the physics
// of the presets, the orientation (1: pull and wobble on x, drift along y; 0: the other way round),
// the particles per unit of strip width the creators size the emitter by, and the wobble's sine. A
// plain value: default all zero.
struct WarpTileParameters
{
    Range<float> size;
    Range<float> velocity;
    Range<float> areaX;
    Range<float> areaY;
    float gravity = 0.0f;
    float airFriction = 0.0f;
    uint32_t orientation = 0;
    float particlesPerWidth = 0.0f;
    float sineAmplitude = 0.0f;
    float sineTimeScale = 0.0f;
    float sineFrequency = 0.0f;
};

// The presets of the constants file: the general strips, the first player's and the second player's.
// The strip's extents and orientation stay zero for the creators to fill.
WarpTileParameters makeWarpTileParameters();
WarpTileParameters makePimWarpTileParameters();
WarpTileParameters makeLoxWarpTileParameters();
