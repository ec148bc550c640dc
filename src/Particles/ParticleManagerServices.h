#pragma once

class ParticleManager;

// Puts the manager behind the particle services of the application (its update and clear); the
// manager must outlive the registration. Called once from main.
void registerParticleServices(ParticleManager& manager);
