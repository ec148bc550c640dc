/*
 * Builds the emitters for an enemy's respawn and for a soul. The respawn path looks up the size
 * row of its class, works out a particle count from it and hands both to buildEmitter; the soul
 * path fills a parameter record from constants and the caller's values. Neither keeps state
 * between calls, and each behaviour made here passes to buildEmitter.
 */
#include "Particles/ParticleFactory.h"

#include "Particles/ParticleRespawnBehavior.h"
#include "Particles/ParticleSoulBehavior.h"
#include "Particles/SoulParameters.h"

#include "Foundation/Constants.h"

// The effects of the enemies' lives: the gathering of a respawn and the wisps of a soul.

namespace {

// The palette cell of a soul's wisps.
constexpr int32_t kSoulPaletteColumn = 1;
constexpr int32_t kSoulPaletteRow = 4;

struct RespawnClass
{
    float sizeScale;
    float sizeMin;
    float sizeMax;
};

RespawnClass respawnClassOf(int32_t sizeClass)
{
    switch (sizeClass) {
    case 1:
        return {PARTICLE_ENEMY_RESPAWN_SIZE_LARGE, PARTICLE_ENEMY_RESPAWN_SIZE_LARGE_MIN,
                PARTICLE_ENEMY_RESPAWN_SIZE_LARGE_MAX};
    case 2:
        return {PARTICLE_ENEMY_RESPAWN_SIZE_HUGE, PARTICLE_ENEMY_RESPAWN_SIZE_HUGE_MIN,
                PARTICLE_ENEMY_RESPAWN_SIZE_HUGE_MAX};
    // Class 3 shares the size bounds of class 2 and differs only in its scale.
    case 3:
        return {PARTICLE_ENEMY_RESPAWN_SIZE_BOSS, PARTICLE_ENEMY_RESPAWN_SIZE_HUGE_MIN,
                PARTICLE_ENEMY_RESPAWN_SIZE_HUGE_MAX};
    default:
        // Class 0, and any other class as the small one.
        return {1.0f, PARTICLE_ENEMY_RESPAWN_SIZE_SMALL_MIN, PARTICLE_ENEMY_RESPAWN_SIZE_SMALL_MAX};
    }
}

} // namespace

ParticleEmitter* ParticleFactory::createRespawn(float x, float y, int32_t sizeClass)
{
    const RespawnClass c = respawnClassOf(sizeClass);
    // With the switch on, the count grows with the square of the scale and is truncated: a base of
    // 20 at scale 1.5 gives 20 * 2.25 = 45. Class 0 has scale 1, so it keeps the base count either
    // way.
    const int32_t count = PARTICLE_ENEMY_RESPAWN_SIZE_AFFECTS_NR
                              ? int32_t(float(PARTICLE_ENEMY_RESPAWN_COUNT) * c.sizeScale * c.sizeScale)
                              : PARTICLE_ENEMY_RESPAWN_COUNT;
    return buildEmitter(new ParticleRespawnBehavior(c.sizeScale, c.sizeMin, c.sizeMax), x, y,
                        PARTICLE_ENEMY_RESPAWN_TEXTURE, PALETTES_COORDINATE_ENEMIES_X,
                        PALETTES_COORDINATE_ENEMIES_Y, count);
}

ParticleEmitter* ParticleFactory::createSoul(float x, float y, const Vector2& velocityScale, float value)
{
    SoulParameters parameters;
    parameters.lifetime = Range<float>(PARTICLE_SOUL_MIN_LIFETIME, PARTICLE_SOUL_MAX_LIFETIME);
    parameters.velocity = Range<float>(PARTICLE_SOUL_MIN_VELOCITY, PARTICLE_SOUL_MAX_VELOCITY);
    parameters.size = Range<float>(PARTICLE_SOUL_MIN_SIZE, PARTICLE_SOUL_MAX_SIZE);
    parameters.source = Vector2(x, y);
    parameters.velocityScale = velocityScale;
    parameters.value = value;
    return buildEmitter(new ParticleSoulBehavior(parameters), x, y, PARTICLE_SOUL_TEXTURE_NAME,
                        kSoulPaletteColumn, kSoulPaletteRow, PARTICLE_SOUL_COUNT);
}
