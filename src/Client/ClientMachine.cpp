/*
 * Runs the smoke column of a machine on top of what its base class does. The constructor takes the
 * smoke settings from the first message; from later messages applyState reads the valve flag and
 * passes it to updateSmoke, which starts or stops the column. smokeEmitter ties the methods
 * together: while it is set, this object still has a column to stop or remove.
 */
#include "Client/ClientMachine.h"

#include "Client/Client.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/MachinePartPackets.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleSmokeBehavior.h"
#include "Presentation/AnimationController.h"

namespace {

// The count of a message, the peer's too: a negative one makes no smoke.
bool refusesSmokeCount(int32_t count)
{
    if (count >= 0) {
        return false;
    }
    Log::write("ClientMachine: a smoke particle amount of " + std::to_string(count) + " makes no smoke");
    return true;
}

} // namespace

// The enable flag is tested before the count, so a machine with its smoke switched off logs
// nothing about a negative count.
ClientMachine::ClientMachine(const MachinePacket& message)
    : ClientMachinePart(message),
      smokeEnabled(message.smokeEnabled != 0 && !refusesSmokeCount(message.smokeParticleAmount)),
      smokeCount(message.smokeParticleAmount), smokeOffset(message.smokeOffset),
      smokeSpread(message.smokeSpawnRange)
{
    if (model != nullptr && model->getAnimationController() != nullptr) {
        model->getAnimationController()->startAnimation("Idle", 1.0f, true);
    }
}

ClientMachine::~ClientMachine()
{
    if (smokeEmitter != nullptr) {
        if (ParticleManager* particles = Client::getInstance().getParticleManager()) {
            particles->remove(smokeEmitter);
        }
    }
}

void ClientMachine::applyState(const StatePacket& message, float frameTime)
{
    updateSmoke(static_cast<const MachinePacket&>(message).groupValveFullyPressed != 0);
    ClientMachinePart::applyState(message, frameTime);
}

void ClientMachine::updateSmoke(bool smoking)
{
    if (!smokeEnabled) {
        return;
    }
    // Messages repeat the flag, so a column already running is left alone. If the factory yields
    // no emitter, the next smoking message tries again.
    if (smoking && smokeEmitter == nullptr) {
        ParticleFactory* factory = Client::getInstance().getParticleFactory();
        if (factory == nullptr) {
            return;
        }
        const Vector2 source = getPosition() + smokeOffset;
        smokeEmitter = factory->createSmoke(source.x, source.y, smokeCount, smokeSpread,
                                            PARTICLE_SMOKE_MIN_LIFETIME, PARTICLE_SMOKE_MAX_LIFETIME);
        if (smokeEmitter != nullptr) {
            smokeEmitter->addListener(int32_t(getRuntimeId()));
        }
    } else if (!smoking && smokeEmitter != nullptr && smokeEmitter->isAlive()) {
        // The column runs down; the manager deletes it once its last puff has gone.
        static_cast<ParticleSmokeBehavior*>(smokeEmitter->getBehaviour())->stopRestarting();
        // Once let go, the column is no longer removed by the destructor, and a new press starts a
        // fresh one beside it.
        smokeEmitter = nullptr;
    }
}

void ClientMachine::onEmitterDestroyed(ParticleEmitter* emitter)
{
    // A column let go earlier can end while a newer one runs; without this test the newer one
    // would be forgotten.
    if (emitter == smokeEmitter) {
        smokeEmitter = nullptr;
    }
}
