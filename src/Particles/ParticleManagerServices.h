#pragma once

class ParticleFactory;
class ParticleManager;

// Puts the manager behind the particle services of the application (its update and clear) and
// builds the in-game state's trails over the factory (their update, rebuild and debug reset); both
// must outlive the registration. Called when the client world starts.
void registerParticleServices(ParticleManager& manager, ParticleFactory& factory);
// Deletes the trails, which take their emitters out of the manager, and empties the seam. Called
// when the client world shuts down, before the manager and the factory go.
void unregisterParticleServices();
