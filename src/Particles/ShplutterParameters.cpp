/*
 * Turns the splash constants into plain parameter values. Each make function lists the constants
 * of its preset by reference, and build copies them into the result, so a later change of a
 * constant does not reach parameters already made. The lists are matched to ShplutterKeys by
 * position, so a new field needs the same place in the struct and in all three lists.
 */
#include "Particles/ShplutterParameters.h"

#include "Foundation/Constants.h"

namespace {

// The constants of one preset, by the key suffix they carry.
struct ShplutterKeys
{
    // References are enough because the keys live only for the call to build. All eleven fields
    // have the same type, so the compiler does not notice two swapped entries.
    const float& minLifetime;
    const float& maxLifetime;
    const float& minSize;
    const float& maxSize;
    const float& minSpeed;
    const float& maxSpeed;
    const float& angle;
    const float& fadePercent;
    const float& gravityEffect;
    const float& airFriction;
    const float& delayInterval;
};

// The bounds go into the ranges as given, min first; nothing here checks or swaps them.
ShplutterParameters build(const ShplutterKeys& keys)
{
    ShplutterParameters p;
    p.lifetime = Range<float>(keys.minLifetime, keys.maxLifetime);
    p.size = Range<float>(keys.minSize, keys.maxSize);
    p.speed = Range<float>(keys.minSpeed, keys.maxSpeed);
    p.maxAngle = keys.angle;
    p.fadePercent = keys.fadePercent;
    // The sign changes here, so an effect of 5 becomes a gravity of -5 and the lists must pass the
    // constant unnegated.
    p.gravity = -keys.gravityEffect;
    p.airFriction = keys.airFriction;
    p.delayInterval = keys.delayInterval;
    return p;
}

} // namespace

ShplutterParameters makeFinShplutterParameters()
{
    // Three min and max pairs, then angle, fade, gravity effect, air friction and delay.
    return build({PARTICLE_FINSHPLUTTER_MINLIFETIME, PARTICLE_FINSHPLUTTER_MAXLIFETIME,
                  PARTICLE_FINSHPLUTTER_MINSIZE, PARTICLE_FINSHPLUTTER_MAXSIZE,
                  PARTICLE_FINSHPLUTTER_MINSPEED, PARTICLE_FINSHPLUTTER_MAXSPEED, PARTICLE_FINSHPLUTTER_ANGLE,
                  PARTICLE_FINSHPLUTTER_LIFETIME_FADEOUT_PERCENTAGE, PARTICLE_FINSHPLUTTER_GRAVITY_EFFECT,
                  PARTICLE_FINSHPLUTTER_AIRFRICTION_EFFECT, PARTICLE_FINSHPLUTTER_DELAYINTERVAL});
}

ShplutterParameters makeHeadShplutterParameters()
{
    return build({PARTICLE_HEADSHPLUTTER_MINLIFETIME, PARTICLE_HEADSHPLUTTER_MAXLIFETIME,
                  PARTICLE_HEADSHPLUTTER_MINSIZE, PARTICLE_HEADSHPLUTTER_MAXSIZE,
                  PARTICLE_HEADSHPLUTTER_MINSPEED, PARTICLE_HEADSHPLUTTER_MAXSPEED,
                  PARTICLE_HEADSHPLUTTER_ANGLE, PARTICLE_HEADSHPLUTTER_LIFETIME_FADEOUT_PERCENTAGE,
                  PARTICLE_HEADSHPLUTTER_GRAVITY_EFFECT, PARTICLE_HEADSHPLUTTER_AIRFRICTION_EFFECT,
                  PARTICLE_HEADSHPLUTTER_DELAYINTERVAL});
}

// Shares no constant with the other two presets, so the landing splash can be tuned alone.
ShplutterParameters makeLandingShplutterParameters()
{
    return build({PARTICLE_LANDINGSHPLUTTER_MINLIFETIME, PARTICLE_LANDINGSHPLUTTER_MAXLIFETIME,
                  PARTICLE_LANDINGSHPLUTTER_MINSIZE, PARTICLE_LANDINGSHPLUTTER_MAXSIZE,
                  PARTICLE_LANDINGSHPLUTTER_MINSPEED, PARTICLE_LANDINGSHPLUTTER_MAXSPEED,
                  PARTICLE_LANDINGSHPLUTTER_ANGLE, PARTICLE_LANDINGSHPLUTTER_LIFETIME_FADEOUT_PERCENTAGE,
                  PARTICLE_LANDINGSHPLUTTER_GRAVITY_EFFECT, PARTICLE_LANDINGSHPLUTTER_AIRFRICTION_EFFECT,
                  PARTICLE_LANDINGSHPLUTTER_DELAYINTERVAL});
}
