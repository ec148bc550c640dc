/*
 * Hands out the registered particles or a static fallback whose methods only log the seam's name,
 * so callers can use the reference without a test for an implementation.
 */
#include "Levels/LevelParticles.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "level particles";

LevelParticles emptyParticles;
LevelParticles* registered = nullptr;

} // namespace

void LevelParticles::createRegionParticles(ParticleAreaData)
{
    logEmptySeam(kSeamName);
}

void LevelParticles::createTripleObjectDeath(const Vector2&)
{
    logEmptySeam(kSeamName);
}

LevelParticles& getLevelParticles()
{
    return registered != nullptr ? *registered : emptyParticles;
}

void setLevelParticles(LevelParticles* particles)
{
    registered = particles;
}
