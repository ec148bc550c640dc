#pragma once

class ParticleFactory;
class ParticleManager;
class TrailManager;

// Puts the manager behind the particle services of the application (its clear) and builds the
// in-game state's trails over the factory (their debug reset there); both must outlive the
// registration. Called when the client world starts.
void registerParticleServices(ParticleManager& manager, ParticleFactory& factory);
// Deletes the trails, which take their emitters out of the manager, and empties the seam. Called
// when the client world shuts down, before the manager and the factory go.
void unregisterParticleServices();

// The registered manager and the trails built over its factory, which the in-game state updates
// every frame and rebuilds when play starts; null while none is registered.
ParticleManager* getRegisteredParticleManager();
TrailManager* getRegisteredTrailManager();
