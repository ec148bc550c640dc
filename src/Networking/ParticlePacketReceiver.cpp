/*
 * Holds the single registered receiver in a file-local slot, which particle packets look up each
 * time they are applied.
 */
#include "Networking/ParticlePacketReceiver.h"

#include "Networking/detail/SeamSlot.h"

namespace {

SeamSlot<ParticlePacketReceiver>
    slot("No particle packet receiver is registered: particle messages make no effect");

} // namespace

void ParticlePacketReceiver::registerReceiver(ParticlePacketReceiver* receiver)
{
    slot.set(receiver);
}

ParticlePacketReceiver* ParticlePacketReceiver::get()
{
    return slot.get();
}
