#pragma once

#include "Particles/WarpTileParameters.h"

#include "Levels/ParticleAreaData.h"

#include "Foundation/Vector2.h"

#include <array>
#include <cstdint>
#include <string>

class ParticleBehavior;
class ParticleEmitter;
class ParticleManager;
class ParticlePacket;
class DeathParticlePacket;

// The one place particle effects are made: every creator picks a behaviour with its parameters, a
// particle count, a texture and a palette cell (column, row of the particle palette) for one effect
// and hands them to buildEmitter, which gives the emitter to the manager. Positions are world
// positions (y down). A creator returns the emitter it built, owned by the manager (keep it only
// with a listener registration or an explicit ParticleManager::remove), or null when it built
// nothing. Main thread only.
class ParticleFactory
{
public:
    // No emitter holds more particles, whatever a count or scale from a message asks for.
    static constexpr int32_t kMaxEmitterParticles = 4096;

    // manager must outlive the factory.
    explicit ParticleFactory(ParticleManager* manager) : manager(manager) {}
    virtual ~ParticleFactory() = default;
    ParticleFactory(const ParticleFactory&) = delete;
    ParticleFactory& operator=(const ParticleFactory&) = delete;

    // Makes the effect of a particle message. A kind without an effect, or a packet whose class is
    // not its kind's, makes nothing.
    void createFromPacket(const ParticlePacket& packet);

    // The emitter of count particles (raised to 1, capped at kMaxEmitterParticles) at (x, y) at the
    // particle depth, with the behaviour (taken over), added to the manager.
    ParticleEmitter* buildEmitter(ParticleBehavior* behaviour, float x, float y,
                                  const std::string& textureName, int32_t paletteColumn, int32_t paletteRow,
                                  int32_t count);

    // Deaths. A scale that is negative or not finite builds nothing (logged once per creator); counts
    // are the preset's count times the scale, truncated.
    // variant 0..3: small, medium, big, boss; enemyTexture false draws the player's fragments.
    ParticleEmitter* createEnemyDeath(float x, float y, float scale, int32_t paletteColumn,
                                      int32_t paletteRow, const Vector2& velocity, int32_t variant,
                                      bool upwardOnly, bool enemyTexture);
    // The burst of the size class (variant 0..2) and the empty effect over it; returns the latter.
    ParticleEmitter* createEnemyDeathEmpty(float x, float y, float scale, int32_t paletteColumn,
                                           int32_t paletteRow, const Vector2& velocity, int32_t variant,
                                           bool upwardOnly);
    ParticleEmitter* createPlayerDeath(float x, float y, float scale, int32_t paletteColumn,
                                       int32_t paletteRow, const Vector2& velocity);
    ParticleEmitter* createFinDeath(float x, float y, float scale, int32_t paletteColumn, int32_t paletteRow);
    // The scale is not used; the palette cell follows the side of the split at (x, y).
    ParticleEmitter* createBubbleDeath(float x, float y, float scale, float radius);
    ParticleEmitter* createDiamondDeath(float x, float y, float scale, int32_t paletteColumn,
                                        int32_t paletteRow);
    ParticleEmitter* createDiamondBounce(float x, float y, float scale, int32_t paletteColumn,
                                         int32_t paletteRow);
    ParticleEmitter* createCoreDeath(float x, float y, float scale, int32_t paletteColumn,
                                     int32_t paletteRow);
    ParticleEmitter* createMachineDeath(float x, float y, int32_t paletteColumn, int32_t paletteRow);
    // Three bursts in three palette rows of the side of the split at (x, y).
    void createTripleObjectDeath(float x, float y);
    // sizeVariant 0..3: small, medium, large, boss.
    ParticleEmitter* createObjectDeath(float x, float y, int32_t sizeVariant, bool upwardOnly);

    // Splashes of droplets. The head and landing splashes grow in count and speed with the force, up to
    // their maximum trigger; a force that is not finite builds nothing (logged once per creator).
    ParticleEmitter* createFinShplutter(float x, float y, int32_t paletteColumn, int32_t paletteRow);
    ParticleEmitter* createHeadShplutter(float x, float y, int32_t paletteColumn, int32_t paletteRow,
                                         float force);
    ParticleEmitter* createLandingShplutter(float x, float y, int32_t paletteColumn, int32_t paletteRow,
                                            float force);
    // Sprays along a tiktak's line from xMin to xMax (world x), launched by the force (a positive one
    // down the screen); a value from a message that is not finite builds nothing (logged once per
    // creator). The attempt's force is PARTICLE_TIKTAK_ATTEMPT_JUMP_FORCE times the strength.
    ParticleEmitter* createTikTakEffect(float x, float y, float xMin, float xMax, float force);
    ParticleEmitter* createLandingTikTak(float x, float y, int32_t xMin, int32_t xMax, int32_t paletteColumn,
                                         int32_t paletteRow, float force);
    ParticleEmitter* createAttemptJumpTikTak(float x, float y, float xMin, float xMax, float strength);
    // head: the warp position, the direction, two extents and a third value, the spark count's factor;
    // a value that is not finite, or a negative factor, builds nothing (logged once).
    ParticleEmitter* createSplitWarp(float x, float y, const std::array<float, 7>& head, uint32_t orientation,
                                     int32_t paletteColumn, int32_t paletteRow);
    // The shimmer over a strip of warp tiles from start to end (world), the emitter standing at start;
    // orientation 0 drifts along x, 1 along y. The neutral strip wobbles in two strands.
    ParticleEmitter* createNeutralWarpTile(const Vector2& start, const Vector2& end, int32_t paletteColumn,
                                           int32_t paletteRow, uint32_t orientation);
    ParticleEmitter* createPimWarpTile(const Vector2& start, const Vector2& end, int32_t paletteColumn,
                                       int32_t paletteRow, uint32_t orientation);
    ParticleEmitter* createLoxWarpTile(const Vector2& start, const Vector2& end, int32_t paletteColumn,
                                       int32_t paletteRow, uint32_t orientation);
    ParticleEmitter* createSoul(float x, float y, const Vector2& velocityScale, float value);
    // A machine's smoke column rising from (x, y); a negative count or a value that is not finite builds
    // nothing (logged once).
    ParticleEmitter* createSmoke(float x, float y, int32_t count, float spread, float lifetimeMin,
                                 float lifetimeMax);
    // sizeClass 0..3.
    ParticleEmitter* createRespawn(float x, float y, int32_t sizeClass);
    // A player's trail of TRAIL_PARTICLE_COUNT particles for trail trailIndex, standing at the world
    // origin.
    ParticleEmitter* createTrail(int32_t paletteColumn, int32_t paletteRow, uint32_t trailIndex);
    // The motes of a particle area (cells): three emitters with parallax, each with a third of the
    // area's width × height × density particles (capped) in its own row of the region column, rows 1-3
    // below the split at the area's top left and 4-6 elsewhere, all standing at the top left.
    void createRegionParticles(ParticleAreaData area);
    // One region emitter without parallax per colour of the transform, each with its share of the
    // area's width × height × density particles and its own palette row, all standing at the area's
    // top left.
    void createPlatinumTransform(ParticleAreaData area);
    // The warp tile creators' strip on their preset record: the area from start to end and the
    // orientation; returns the particle count, the strip's length along x (orientation 0) or y times
    // the preset's particles per width, truncated; a length that is not finite, or a count past
    // kMaxEmitterParticles, gives the cap.
    int32_t setUpWarpTileArea(WarpTileParameters& parameters, const Vector2& start, const Vector2& end,
                              uint32_t orientation);

    ParticleManager* getManager() const { return manager; }

private:
    void createDeathFromPacket(const DeathParticlePacket& packet);

    ParticleManager* manager;
};
