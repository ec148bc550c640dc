#include "Particles/ParticleFactory.h"

#include "Particles/detail/FactoryLog.h"

namespace {

void logPending(const char* creator)
{
    logOncePerKey(creator, std::string("ParticleFactory::") + creator +
                               ": this effect is not in the game yet; nothing is built");
}

} // namespace

// The effects whose behaviours the game does not have yet: each logs its name once and builds
// nothing, so a caller sees null and draws no effect.

ParticleEmitter* ParticleFactory::createTikTakEffect(float, float, float, float, float)
{
    logPending("createTikTakEffect");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createLandingTikTak(float, float, int32_t, int32_t, int32_t, int32_t, float)
{
    logPending("createLandingTikTak");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createAttemptJumpTikTak(float, float, float, float, float)
{
    logPending("createAttemptJumpTikTak");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createSplitWarp(float, float, const std::array<float, 7>&, uint32_t,
                                                  int32_t, int32_t)
{
    logPending("createSplitWarp");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createNeutralWarpTile(const Vector2&, const Vector2&, int32_t, int32_t,
                                                        uint32_t)
{
    logPending("createNeutralWarpTile");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createPimWarpTile(const Vector2&, const Vector2&, int32_t, int32_t,
                                                    uint32_t)
{
    logPending("createPimWarpTile");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createLoxWarpTile(const Vector2&, const Vector2&, int32_t, int32_t,
                                                    uint32_t)
{
    logPending("createLoxWarpTile");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createSmoke(float, float, int32_t, float, float, float)
{
    logPending("createSmoke");
    return nullptr;
}

ParticleEmitter* ParticleFactory::createTrail(int32_t, int32_t, uint32_t)
{
    logPending("createTrail");
    return nullptr;
}

void ParticleFactory::createPlatinumTransform(ParticleAreaData)
{
    logPending("createPlatinumTransform");
}

int32_t ParticleFactory::setUpWarpTileArea(WarpTileParameters&, const Vector2&, const Vector2&, uint32_t)
{
    logPending("setUpWarpTileArea");
    return 0;
}
