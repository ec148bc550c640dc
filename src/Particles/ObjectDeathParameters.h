#pragma once

#include "Foundation/Range.h"
#include "Foundation/Vector2.h"

#include <cstdint>

// How a burst of death fragments looks and moves: the ranges each fragment draws its life (seconds),
// size (colour record z), spin (radians per second) and launch speed (units per second) from, the
// fade, physics and start ring of the burst, the dying object's velocity (world frame, y down) and
// whether fragments are tinted from the player-death colour range. A plain value: default all zero.
struct ObjectDeathParameters
{
    Range<float> lifetime;
    Range<float> size;
    Range<float> rotationSpeed;
    Range<float> speed;
    float fadePercent = 0.0f;
    float gravity = 0.0f;
    float airFriction = 0.0f;
    // Radius of the ring the fragments start on; 0 or less starts them all at the centre.
    float spawnRadius = 0.0f;
    // A flag: launch directions take their vertical sign from the side the burst starts on.
    uint32_t upwardOnly = 0;
    Vector2 objectVelocity;
    // A flag.
    uint32_t tinted = 0;
};

// The presets of every kind of death, filled from the constants of its own prefix when called (so
// a reloaded constants file takes effect). None sets upwardOnly; only the player's sets tinted.
ObjectDeathParameters makePlayerDeathParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeEnemyDeathParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeMedEnemyDeathParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeBigEnemyDeathParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeBossEnemyDeathParameters(const Vector2& objectVelocity);
// The small empty-enemy preset launches with negated speeds (its minimum above its maximum); the
// medium and big ones keep their speeds. The three do not spin.
ObjectDeathParameters makeEnemyDeathEmptyParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeMedEnemyDeathEmptyParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeBigEnemyDeathEmptyParameters(const Vector2& objectVelocity);
ObjectDeathParameters makeFinDeathParameters();
ObjectDeathParameters makeDiamondDeathParameters();
ObjectDeathParameters makeBubbleDeathParameters(float spawnRadius);
ObjectDeathParameters makeCoreDeathParameters();
ObjectDeathParameters makeDiamondBounceParameters();
ObjectDeathParameters makeMachineDeathParameters();
ObjectDeathParameters makeSecretDiamondDeathParameters();
