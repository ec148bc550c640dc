#pragma once

#include "Levels/ParticleAreaData.h"

#include "Foundation/Vector2.h"

// What the chunks ask of the client world's particle factory: the emitter of a particle area and the
// burst of a firework. The particle library registers its implementation from main; while none is
// registered each call is logged once and makes nothing. Main thread only.
class LevelParticles
{
public:
    virtual ~LevelParticles() = default;

    virtual void createRegionParticles(ParticleAreaData area);
    // The burst at a world position in cells.
    virtual void createTripleObjectDeath(const Vector2& position);
};

// The registered particles, or the empty ones; never null.
LevelParticles& getLevelParticles();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setLevelParticles(LevelParticles* particles);
