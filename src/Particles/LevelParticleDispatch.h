#pragma once

#include "Particles/ParticlePacketDispatch.h"

// Puts the particle factory behind the level's particle seam: a particle area's motes and a
// firework's burst go to the factory the source answers at that moment (none: they make nothing).
// Called once from main.
void registerLevelParticles(ParticleFactorySource source);
