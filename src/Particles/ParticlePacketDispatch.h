#pragma once

class ParticleFactory;

// Answers the factory particle messages go to at that moment; null while there is none.
using ParticleFactorySource = ParticleFactory* (*)();

// Puts the particle factory behind the particle packet receiver: each message goes to the factory
// the source answers when it is applied (none: the message makes nothing). Called once from main.
void registerParticlePacketDispatch(ParticleFactorySource source);
