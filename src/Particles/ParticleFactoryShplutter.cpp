/*
 * Builds the droplet splashes of a fin, a head and a landing. The fin splash uses its preset and a
 * fixed count; the other two first refuse a force that is not finite, then gather their constants
 * in a ForcedSplashRow and leave the rest to buildForcedSplash. That helper turns the force into
 * one fraction between the triggers and uses it for both droplet count and speed, so the two
 * change together.
 */
#include "Particles/ParticleFactory.h"

#include "Particles/ParticleShplutterBehavior.h"
#include "Particles/ShplutterParameters.h"
#include "Particles/detail/FactoryLog.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"

#include <cmath>
#include <cstdio>

namespace {

// The constants that size a head or a landing splash by the force of the blow.
struct ForcedSplashRow
{
    // The creators fill this row by position, and neighbouring members share a type, so a swapped
    // pair would still compile; keep the initialisers in this order.
    const float& minTrigger;
    const float& maxTrigger;
    const int32_t& amountMin;
    const int32_t& amountMax;
    const float& minSpeed;
    const float& maxSpeed;
    const float& percentageRange;
};

// The force comes from messages: a non-finite one builds nothing, logged once per creator.
bool refusesForce(const char* creator, float force)
{
    // This has to run before buildForcedSplash: NaN compares false with the maximum trigger, so it
    // would get past the cap there and go on towards the cast to int32_t.
    if (std::isfinite(force)) {
        return false;
    }
    char line[160];
    std::snprintf(line, sizeof line, "ParticleFactory::%s: a force of %g builds nothing", creator,
                  static_cast<double>(force));
    logOncePerKey(creator, line);
    return true;
}

// The preset with its speed range centred on the speed of the force, and the droplet count of the
// force; a force above the maximum trigger counts as the maximum, one below the minimum as the minimum.
ParticleEmitter* buildForcedSplash(ParticleFactory& factory, ShplutterParameters parameters,
                                   const ForcedSplashRow& row, float x, float y, const std::string& texture,
                                   int32_t paletteColumn, int32_t paletteRow, float force)
{
    const float f = force > row.maxTrigger ? row.maxTrigger : force;
    // With triggers 10 and 30, amounts 5 to 25 and speeds 2 to 6, a force of 20 gives t = 0.5, 15
    // droplets and a speed of 4.
    const float t = inverseLerp(row.minTrigger, row.maxTrigger, f);
    const float amount = lerpClamped(static_cast<float>(row.amountMin), static_cast<float>(row.amountMax), t);
    const float s = lerpClamped(row.minSpeed, row.maxSpeed, t);
    // The percentage applies to each side of the speed, so the spread widens as the speed rises: a
    // speed of 4 at 25 percent gives d = 1 and a range from 3 to 5.
    const float d = s * row.percentageRange / 100.0f;
    parameters.speed = Range<float>(s - d, s + d);
    // The cast drops the fraction, so an amount of 15.9 becomes 15 droplets.
    return factory.buildEmitter(new ParticleShplutterBehavior(parameters), x, y, texture, paletteColumn,
                                paletteRow, static_cast<int32_t>(amount));
}

} // namespace

ParticleEmitter* ParticleFactory::createFinShplutter(float x, float y, int32_t paletteColumn,
                                                     int32_t paletteRow)
{
    return buildEmitter(new ParticleShplutterBehavior(makeFinShplutterParameters()), x, y,
                        PARTICLE_FINSHPLUTTER_TEXTURE, paletteColumn, paletteRow,
                        PARTICLE_FINSHPLUTTER_COUNT);
}

ParticleEmitter* ParticleFactory::createHeadShplutter(float x, float y, int32_t paletteColumn,
                                                      int32_t paletteRow, float force)
{
    if (refusesForce("createHeadShplutter", force)) {
        return nullptr;
    }
    const ForcedSplashRow row{PARTICLE_HEADSHPLUTTER_FORCE_MIN_TRIGGER,
                              PARTICLE_HEADSHPLUTTER_FORCE_MAX_TRIGGER,
                              PARTICLE_HEADSHPLUTTER_PARTICLE_AMOUNT_MIN,
                              PARTICLE_HEADSHPLUTTER_PARTICLE_AMOUNT_MAX,
                              PARTICLE_HEADSHPLUTTER_MINSPEED,
                              PARTICLE_HEADSHPLUTTER_MAXSPEED,
                              PARTICLE_HEADSHPLUTTER_PERCENTAGE_RANGE};
    // The preset goes in by value, so the new speed range touches this call's record alone, and
    // the other settings stay as the preset made them.
    return buildForcedSplash(*this, makeHeadShplutterParameters(), row, x, y, PARTICLE_HEADSHPLUTTER_TEXTURE,
                             paletteColumn, paletteRow, force);
}

ParticleEmitter* ParticleFactory::createLandingShplutter(float x, float y, int32_t paletteColumn,
                                                         int32_t paletteRow, float force)
{
    if (refusesForce("createLandingShplutter", force)) {
        return nullptr;
    }
    const ForcedSplashRow row{PARTICLE_LANDINGSHPLUTTER_LANDING_FORCE_MIN_TRIGGER,
                              PARTICLE_LANDINGSHPLUTTER_LANDING_FORCE_MAX_TRIGGER,
                              PARTICLE_LANDINGSHPLUTTER_PARTICLE_AMOUNT_MIN,
                              PARTICLE_LANDINGSHPLUTTER_PARTICLE_AMOUNT_MAX,
                              PARTICLE_LANDINGSHPLUTTER_MINSPEED,
                              PARTICLE_LANDINGSHPLUTTER_MAXSPEED,
                              PARTICLE_LANDINGSHPLUTTER_PERCENTAGE_RANGE};
    return buildForcedSplash(*this, makeLandingShplutterParameters(), row, x, y,
                             PARTICLE_LANDINGSHPLUTTER_TEXTURE, paletteColumn, paletteRow, force);
}
