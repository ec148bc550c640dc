/*
 * Builds the parameter sets for warp tile strips from named constants. Each public function lists
 * its constants by position in a WarpTilePreset, and fromPreset turns that into the value handed
 * back, pairing minimum and maximum into ranges and flipping the sign of gravity. No state is kept
 * between calls, so a caller may change its own copy freely.
 */
#include "Particles/WarpTileParameters.h"

#include "Foundation/Constants.h"

namespace {

// One preset's constants, in the order of the record.
struct WarpTilePreset
{
    float minSize;
    float maxSize;
    float minVelocity;
    float maxVelocity;
    float gravity;
    float airFriction;
    float particlesPerWidth;
    float sineAmplitude;
    float sineTimeScale;
    float sineFrequency;
};

WarpTileParameters fromPreset(const WarpTilePreset& preset)
{
    WarpTileParameters p;
    p.size = Range<float>(preset.minSize, preset.maxSize);
    p.velocity = Range<float>(preset.minVelocity, preset.maxVelocity);
    // The preset and the record use opposite signs here: a preset gravity of 9.0 becomes -9.0 in
    // p.
    p.gravity = -preset.gravity;
    p.airFriction = preset.airFriction;
    p.particlesPerWidth = preset.particlesPerWidth;
    p.sineAmplitude = preset.sineAmplitude;
    p.sineTimeScale = preset.sineTimeScale;
    p.sineFrequency = preset.sineFrequency;
    return p;
}

} // namespace

WarpTileParameters makeWarpTileParameters()
{
    // The braces fill the preset by position and its members are all floats, so the compiler would
    // accept two swapped constants. Keep the order: size, velocity, gravity, friction, particles
    // per width, then the amplitude, time scale and frequency of the sine.
    return fromPreset({PARTICLE_WARP_TILE_MIN_SIZE, PARTICLE_WARP_TILE_MAX_SIZE,
                       PARTICLE_WARP_TILE_MINVELOCITY, PARTICLE_WARP_TILE_MAXVELOCITY,
                       PARTICLE_WARP_TILE_GRAVITY, PARTICLE_WARP_TILE_AIRFRICTION,
                       PARTICLE_WARP_TILE_WIDTH_PARTICLE_SCALAR, PARTICLE_WARP_TILE_SINE_WAVE_AMPLITUDE,
                       PARTICLE_WARP_TILE_SINE_WAVE_TIME_SCALAR, PARTICLE_WARP_TILE_SINE_WAVE_FREQUENCY});
}

WarpTileParameters makePimWarpTileParameters()
{
    return fromPreset(
        {PARTICLE_PIM_WARP_TILE_MIN_SIZE, PARTICLE_PIM_WARP_TILE_MAX_SIZE, PARTICLE_PIM_WARP_TILE_MINVELOCITY,
         PARTICLE_PIM_WARP_TILE_MAXVELOCITY, PARTICLE_PIM_WARP_TILE_GRAVITY,
         PARTICLE_PIM_WARP_TILE_AIRFRICTION, PARTICLE_PIM_WARP_TILE_WIDTH_PARTICLE_SCALAR,
         PARTICLE_PIM_WARP_TILE_SINE_WAVE_AMPLITUDE, PARTICLE_PIM_WARP_TILE_SINE_WAVE_TIME_SCALAR,
         PARTICLE_PIM_WARP_TILE_SINE_WAVE_FREQUENCY});
}

WarpTileParameters makeLoxWarpTileParameters()
{
    return fromPreset(
        {PARTICLE_LOX_WARP_TILE_MIN_SIZE, PARTICLE_LOX_WARP_TILE_MAX_SIZE, PARTICLE_LOX_WARP_TILE_MINVELOCITY,
         PARTICLE_LOX_WARP_TILE_MAXVELOCITY, PARTICLE_LOX_WARP_TILE_GRAVITY,
         PARTICLE_LOX_WARP_TILE_AIRFRICTION, PARTICLE_LOX_WARP_TILE_WIDTH_PARTICLE_SCALAR,
         PARTICLE_LOX_WARP_TILE_SINE_WAVE_AMPLITUDE, PARTICLE_LOX_WARP_TILE_SINE_WAVE_TIME_SCALAR,
         PARTICLE_LOX_WARP_TILE_SINE_WAVE_FREQUENCY});
}
