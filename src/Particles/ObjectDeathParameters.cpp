/*
 * Builds the plain value that describes a death burst from named tuning constants. Each public
 * function names a constant prefix, a macro gathers the addresses of that prefix's constants into
 * a key set, and one shared helper reads through them and fills the value. What doesn't come from
 * the keys, the object's velocity and the start radius, is passed beside them. The player preset
 * and the small empty-enemy preset change one field afterwards. Nothing is kept between calls.
 */
#include "Particles/ObjectDeathParameters.h"

#include "Foundation/Constants.h"

namespace {

// The constants one preset reads, by address so the values are read when the preset is built.
struct PresetKeys
{
    const float* minLifetime;
    const float* maxLifetime;
    const float* minSize;
    const float* maxSize;
    // Null for the presets without spin.
    const float* rotationSpeed;
    const float* minVelocity;
    const float* maxVelocity;
    const float* fadePercent;
    const float* gravity;
    const float* airFriction;
};

// Token pasting joins the prefix to each suffix, so PARTICLE_ENEMYDEATH_ gives
// PARTICLE_ENEMYDEATH_MINLIFETIME and so on; a new prefix compiles only when a constant exists for
// every suffix used here. The initialiser is positional, so its order must match the fields of
// PresetKeys.
#define PIMLOX_PRESET_KEYS(PREFIX, ROTATION)                                                                 \
    PresetKeys                                                                                               \
    {                                                                                                        \
        &PREFIX##MINLIFETIME, &PREFIX##MAXLIFETIME, &PREFIX##MINSIZE, &PREFIX##MAXSIZE, ROTATION,            \
            &PREFIX##MINVELOCITY, &PREFIX##MAXVELOCITY, &PREFIX##LIFE_FADEOUT_PERCENTAGE,                    \
            &PREFIX##GRAVITY_EFFECT, &PREFIX##AIRFRICTION_EFFECT                                             \
    }
// Also needs a ROTATION_SPEED constant under the prefix. Presets without spin pass nullptr to the
// macro above, so that name is not looked up for them.
#define PIMLOX_SPINNING_PRESET_KEYS(PREFIX) PIMLOX_PRESET_KEYS(PREFIX, &PREFIX##ROTATION_SPEED)

// Every preset takes gravity as the negated key (a positive key pulls down the emitter frame) and
// spins from −rotation to +rotation.
ObjectDeathParameters fromKeys(const PresetKeys& keys, const Vector2& objectVelocity, float spawnRadius)
{
    // Fields not assigned below, such as upwardOnly and tinted, keep their default of 0, and so
    // does the spin range when there is no rotation key.
    ObjectDeathParameters p;
    p.lifetime = Range<float>(*keys.minLifetime, *keys.maxLifetime);
    p.size = Range<float>(*keys.minSize, *keys.maxSize);
    if (keys.rotationSpeed != nullptr) {
        p.rotationSpeed = Range<float>(-*keys.rotationSpeed, *keys.rotationSpeed);
    }
    p.speed = Range<float>(*keys.minVelocity, *keys.maxVelocity);
    p.fadePercent = *keys.fadePercent;
    p.gravity = -*keys.gravity;
    p.airFriction = *keys.airFriction;
    p.spawnRadius = spawnRadius;
    p.objectVelocity = objectVelocity;
    return p;
}

} // namespace

ObjectDeathParameters makePlayerDeathParameters(const Vector2& objectVelocity)
{
    ObjectDeathParameters p =
        fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_PLAYERDEATH_), objectVelocity, 0.0f);
    // Set after the shared fill, as the helper has no parameter for it.
    p.tinted = 1;
    return p;
}

ObjectDeathParameters makeEnemyDeathParameters(const Vector2& objectVelocity)
{
    // Half the width makes the start ring as wide as the crawler: a width of 2 would start the
    // fragments 1 from the centre.
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_ENEMYDEATH_), objectVelocity,
                    ENEMY_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeMedEnemyDeathParameters(const Vector2& objectVelocity)
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_MEDENEMYDEATH_), objectVelocity,
                    ENEMY_BIG_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeBigEnemyDeathParameters(const Vector2& objectVelocity)
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_BIGENEMYDEATH_), objectVelocity,
                    ENEMY_HUGE_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeBossEnemyDeathParameters(const Vector2& objectVelocity)
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_BOSSENEMYDEATH_), objectVelocity,
                    ENEMY_BOSS_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeEnemyDeathEmptyParameters(const Vector2& objectVelocity)
{
    ObjectDeathParameters p = fromKeys(PIMLOX_PRESET_KEYS(PARTICLE_ENEMYDEATH_EMPTY_, nullptr),
                                       objectVelocity, ENEMY_CRAWLER_WIDTH / 2.0f);
    // Both ends change sign but keep their places, so keys of 2 and 5 give a range from -2 to -5.
    // Code that draws from it has to accept a first end larger than the second.
    p.speed = Range<float>(-p.speed.min, -p.speed.max);
    return p;
}

ObjectDeathParameters makeMedEnemyDeathEmptyParameters(const Vector2& objectVelocity)
{
    return fromKeys(PIMLOX_PRESET_KEYS(PARTICLE_MEDENEMYDEATH_EMPTY_, nullptr), objectVelocity,
                    ENEMY_BIG_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeBigEnemyDeathEmptyParameters(const Vector2& objectVelocity)
{
    return fromKeys(PIMLOX_PRESET_KEYS(PARTICLE_BIGENEMYDEATH_EMPTY_, nullptr), objectVelocity,
                    ENEMY_HUGE_CRAWLER_WIDTH / 2.0f);
}

ObjectDeathParameters makeFinDeathParameters()
{
    // The default vector gives the burst no velocity from the dying object.
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_FINDEATH_), Vector2(), 0.0f);
}

ObjectDeathParameters makeDiamondDeathParameters()
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_DIAMONDDEATH_), Vector2(), 0.0f);
}

ObjectDeathParameters makeBubbleDeathParameters(float spawnRadius)
{
    // The radius is the caller's, so one set of constants serves bubbles of different sizes.
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_BUBBLEDEATH_), Vector2(), spawnRadius);
}

ObjectDeathParameters makeCoreDeathParameters()
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_COREDEATH_), Vector2(), 0.0f);
}

ObjectDeathParameters makeDiamondBounceParameters()
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_DIAMONDBOUNCE_), Vector2(), 0.0f);
}

ObjectDeathParameters makeMachineDeathParameters()
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_MACHINEDEATH_), Vector2(), 0.0f);
}

ObjectDeathParameters makeSecretDiamondDeathParameters()
{
    return fromKeys(PIMLOX_SPINNING_PRESET_KEYS(PARTICLE_SECRETDIAMOND_DEATH_), Vector2(), 0.0f);
}
