#pragma once

#include "Particles/ParticlePacketDispatch.h"

// Puts the particle factory behind the level's particle seam: a firework's burst goes to the factory
// the source answers at that moment (none: it makes nothing). Particle areas keep the seam's logged
// default. Called once from main.
void registerLevelParticles(ParticleFactorySource source);
