/*
 * Adds smoke settings and a death effect to the common machine component, and passes the settings
 * to the client side in the state message.
 */
#include "Server/ServerMachine.h"

#include "Networking/MachinePartPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"
#include "Server/MachineManager.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"

ServerMachine::ServerMachine(Level* level, const MachineData* data, int32_t runtimeId)
    : ServerMachineComponent(level, int32_t(ObjectType::Machine), data, runtimeId)
{
    // Without a record the smoke stays off, with no particles and no range.
    if (data != nullptr) {
        smokeEnabled = data->isSmokeEffectEnabled();
        smokeOffset = data->getSmokeEmitterOffset();
        spawnRange = data->getSmokeParticleSpawnRange();
        particleAmount = data->getSmokeParticleAmount();
    }
}

void ServerMachine::onKilled(int cause)
{
    // The base class frees the cells first; the rectangle itself is kept, so its centre still
    // places the particles.
    ServerMachineComponent::onKilled(cause);
    Server::getInstance().getParticlePacketFactory()->createMachineDeath(getCellCenter());
}

std::unique_ptr<StatePacket> ServerMachine::makeStatePacket()
{
    auto packet = std::make_unique<MachinePacket>();
    packet->cellCentre = getCellCenter();
    packet->cellSize = getCellSize();
    packet->modelName = getModelName();
    packet->theme = getTheme();
    packet->smokeParticleAmount = particleAmount;
    packet->smokeEnabled = smokeEnabled ? 1 : 0;
    packet->smokeOffset = smokeOffset;
    packet->smokeSpawnRange = spawnRange;
    // The valve state belongs to the whole group, so it is looked up by tag each time a message is
    // made.
    packet->groupValveFullyPressed =
        Server::getInstance().getMachineManager()->isGroupValveFullyPressed(getTag()) ? 1 : 0;
    return packet;
}
