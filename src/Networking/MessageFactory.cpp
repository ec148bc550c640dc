#include "Networking/MessageFactory.h"

#include "Networking/EnemyPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Networking/ServerDiamondPacket.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Networking/ServerTukPacket.h"

namespace {

std::unique_ptr<NetworkMessage> makeServerStatePacket(ObjectType objectType)
{
    switch (objectType) {
    case ObjectType::Tuk:
        return std::make_unique<ServerTukPacket>();
    case ObjectType::Bouncer:
        return std::make_unique<ServerBouncerPacket>();
    case ObjectType::Walker:
        return std::make_unique<ServerWalkerPacket>();
    case ObjectType::Crow:
        return std::make_unique<ServerCrowPacket>();
    case ObjectType::Inhabitant:
        return std::make_unique<ServerInhabitantPacket>();
    case ObjectType::Diamond:
        return std::make_unique<ServerDiamondPacket>();
    case ObjectType::LevelMan:
        return std::make_unique<ServerLevelManPacket>();
    case ObjectType::SecretMan:
        return std::make_unique<ServerSecretManPacket>();
    case ObjectType::GravityLeakSpawner:
    case ObjectType::Machine:
    case ObjectType::Valve:
        return std::make_unique<ServerStatePacket>(objectType);
    default:
        return nullptr;
    }
}

// Enemies, player characters and level men are built with their header alone: their peers follow
// server states, so these bytes carry no state.
std::unique_ptr<NetworkMessage> makeStatePacket(ObjectType objectType)
{
    switch (objectType) {
    case ObjectType::Tuk:
        return std::make_unique<TukPacket>();
    case ObjectType::Bouncer:
        return std::make_unique<BouncerPacket>();
    case ObjectType::Walker:
        return std::make_unique<WalkerPacket>();
    case ObjectType::Inhabitant:
        return std::make_unique<InhabitantPacket>();
    case ObjectType::Diamond:
        return std::make_unique<DiamondPacket>();
    case ObjectType::DiamondRain:
        return std::make_unique<DiamondRainPacket>();
    case ObjectType::DiamondCore:
        return std::make_unique<DiamondCorePacket>();
    case ObjectType::LevelMan:
        return std::make_unique<LevelManPacket>();
    case ObjectType::Totem:
        return std::make_unique<TotemPacket>();
    case ObjectType::GravityLeak:
        return std::make_unique<GravityLeakPacket>();
    case ObjectType::GravityLeakSpawner:
        return std::make_unique<GravityLeakSpawnerPacket>();
    case ObjectType::Trink:
        return std::make_unique<TrinkPacket>();
    case ObjectType::SecretMan:
        return std::make_unique<SecretManPacket>();
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<NetworkMessage> createMessage(NetworkBuffer& buffer)
{
    const uint32_t start = buffer.getPosition();
    const int32_t type = int8_t(buffer.readUInt8());
    if (buffer.hasFailed() || type < 1 || type > kLastMessageType) {
        return nullptr;
    }
    std::unique_ptr<NetworkMessage> message;
    switch (MessageType(type)) {
    case MessageType::ServerStateUpdate:
    case MessageType::StateUpdate: {
        const ObjectType objectType = ObjectType(buffer.readUInt8());
        if (buffer.hasFailed()) {
            return nullptr;
        }
        message = MessageType(type) == MessageType::ServerStateUpdate ? makeServerStatePacket(objectType)
                                                                      : makeStatePacket(objectType);
        break;
    }
    default:
        break;
    }
    if (message == nullptr) {
        return nullptr;
    }
    buffer.setPosition(start);
    message->read(buffer);
    if (buffer.hasFailed()) {
        return nullptr;
    }
    return message;
}

void applyMessages(std::vector<NetworkMessage*> messages, float dt)
{
    for (NetworkMessage* message : messages) {
        message->apply(dt);
    }
}
