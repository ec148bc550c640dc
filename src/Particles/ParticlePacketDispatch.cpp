/*
 * Passes each particle packet to whichever factory the source names at that moment, so a factory
 * can be replaced without registering again.
 */
#include "Particles/ParticlePacketDispatch.h"

#include "Particles/ParticleFactory.h"

#include "Networking/ParticlePacketReceiver.h"

namespace {

class FactoryPacketReceiver final : public ParticlePacketReceiver
{
public:
    void createFromPacket(const ParticlePacket& packet) override
    {
        if (ParticleFactory* factory = source != nullptr ? source() : nullptr) {
            factory->createFromPacket(packet);
        }
    }

    ParticleFactorySource source = nullptr;
};

FactoryPacketReceiver receiver;

} // namespace

void registerParticlePacketDispatch(ParticleFactorySource source)
{
    // Stored before the receiver is registered, so the receiver has its source from the start.
    receiver.source = source;
    ParticlePacketReceiver::registerReceiver(source != nullptr ? &receiver : nullptr);
}
