#pragma once

class ParticlePacket;

// Turns particle messages into effects on the client side of this machine: the particle factory
// implements it and the program registers it at start-up. While none is registered particle
// messages make no effect (the first one logs it). Main thread only.
class ParticlePacketReceiver
{
public:
    virtual ~ParticlePacketReceiver() = default;

    // Makes the effect of the packet's particle kind; values that index or count are checked here,
    // since a packet only guarantees complete, finite fields.
    virtual void createFromPacket(const ParticlePacket& packet) = 0;

    // Null empties the seam; the receiver must outlive its registration.
    static void registerReceiver(ParticlePacketReceiver* receiver);
    // The registered receiver, or null (logged once per run).
    static ParticlePacketReceiver* get();
};
