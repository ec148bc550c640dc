#pragma once

// What the in-game state and the level ask of the particle library, which lives above them: the
// client's particle manager's per-frame update and its clear. The particle library registers its
// implementation from main; while none is registered every call is logged once and does nothing (no
// particles). Main thread only.
class ParticleServices
{
public:
    virtual ~ParticleServices() = default;

    // ParticleManager::update with the client frame time in seconds.
    virtual void updateParticles(float frameTime) = 0;
    // ParticleManager::clear.
    virtual void clearParticles() = 0;
};

// The registered services, or the empty ones; never null.
ParticleServices& getParticleServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setParticleServices(ParticleServices* services);
