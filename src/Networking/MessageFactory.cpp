/*
 * Turns bytes into message objects of the right class and runs lists of messages. createMessage
 * looks ahead at the type byte, and for the two state types at the object type byte behind it, to
 * choose a class from one of three switches; the new object then reads itself from its first byte.
 * A type without a case in its switch cannot be rebuilt. applyMessages is independent of that path
 * and leaves the effect to each message's own apply.
 */
#include "Networking/MessageFactory.h"

#include "Networking/CharacterEventPackets.h"
#include "Networking/CollectablePackets.h"
#include "Networking/EnemyPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/LobbyMessages.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Networking/ServerDiamondPacket.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Networking/ServerTukPacket.h"
#include "Networking/SoundPackets.h"

namespace {

// Picks the class for a server state by object type alone; null tells createMessage that the
// object type has none.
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
        // These three object types share the plain class, so the object type must be passed in;
        // the other classes are made without an argument.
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
    // BigBouncerPacket inherits the Bouncer object type, and BigCrawlerPacket likewise that of
    // Walker, so the bytes of either come back as the base class.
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
    // Crow, Machine and Valve have a server state above but no case here, so a view state for one
    // of them yields null.
    default:
        return nullptr;
    }
}

// The types rebuilt from bytes other than the state messages. Particle messages, the music effect and
// the local-only events are left out: each machine makes those from its own simulation, so bytes
// from the peer never raise them.
std::unique_ptr<NetworkMessage> makeMessage(MessageType type)
{
    switch (type) {
    case MessageType::Trail:
        return std::make_unique<TrailPacket>();
    case MessageType::ObjectConstruction:
        return std::make_unique<ConstructionPacket>();
    case MessageType::ObjectDestruction:
        return std::make_unique<DestructionPacket>();
    case MessageType::PlaySound:
        return std::make_unique<StandardSoundPacket>();
    case MessageType::HardLanding:
        return std::make_unique<HardLandingPacket>();
    case MessageType::HitFin:
        return std::make_unique<HitFinPacket>();
    case MessageType::Death:
        return std::make_unique<DeathPacket>();
    case MessageType::EnemyDeath:
        return std::make_unique<EnemyDeathPacket>();
    case MessageType::HugeCrawlerPopped:
        return std::make_unique<HugeCrawlerPoppedPacket>();
    case MessageType::Respawn:
        return std::make_unique<RespawnPacket>();
    case MessageType::CollectedDiamondRain:
        return std::make_unique<CollectedDiamondRainPacket>();
    case MessageType::CollectedSecretDiamond:
        return std::make_unique<CollectedSecretDiamondPacket>();
    case MessageType::MachineDestroyed:
        return std::make_unique<MachineDestroyedPacket>();
    // This is the score event; a totem's view state is a TotemPacket, chosen by object type in
    // makeStatePacket.
    case MessageType::Totem:
        return std::make_unique<TotemScorePacket>();
    case MessageType::Dance:
        return std::make_unique<DancePacket>();
    case MessageType::TikTak:
        return std::make_unique<TikTakPacket>();
    case MessageType::TiktakReceived:
        return std::make_unique<TiktakReceivedPacket>();
    case MessageType::FinishedLoading:
        return std::make_unique<LoadingCompleteMessage>();
    case MessageType::GameStateUpdate:
        return std::make_unique<GameStateMessage>();
    case MessageType::SpawnBubble:
        return std::make_unique<SpawnBubblePacket>();
    case MessageType::PopBubble:
        return std::make_unique<PopBubblePacket>();
    case MessageType::FinDeath:
        return std::make_unique<FinDeathPacket>();
    case MessageType::DiamondCollected:
        return std::make_unique<DiamondCollectedPacket>();
    case MessageType::LevelMenBubbleEntered:
        return std::make_unique<LevelMenBubbleEnteredMessage>();
    case MessageType::BackToLimbo:
        return std::make_unique<BackToLimboMessage>();
    case MessageType::CrowAttack:
        return std::make_unique<CrowAttackMessage>();
    case MessageType::FakeDeath:
        return std::make_unique<FakeDeathPacket>();
    case MessageType::StartFinalSequence:
        return std::make_unique<StartFinalSequencePacket>();
    case MessageType::ChunkLoaded:
        return std::make_unique<ChunkLoadedMessage>();
    case MessageType::ObjectEnabled:
        return std::make_unique<ObjectEnabledChangedPacket>();
    case MessageType::HostReady:
        return std::make_unique<HostReadyMessage>();
    case MessageType::ClientReady:
        return std::make_unique<ClientReadyMessage>();
    case MessageType::StartMessage:
        return std::make_unique<StartMessage>();
    // A new event that peers should receive needs a case above: without one it can still be
    // written and sent, but createMessage returns null for it.
    default:
        return nullptr;
    }
}

} // namespace

// On a null result the position is not put back: an unsupported event type leaves it one byte past
// the start, an unsupported object type two bytes past, and a failed read wherever it stopped.
// Callers must not take that position for the start of another message.
std::unique_ptr<NetworkMessage> createMessage(NetworkBuffer& buffer)
{
    const uint32_t start = buffer.getPosition();
    // The byte is taken as signed, so values from 128 up turn negative, such as 200 into -56, and
    // fail the lower bound below together with 0.
    const int32_t type = int8_t(buffer.readUInt8());
    // The failure flag is tested as well as the range, since a read past the end may still return
    // a number.
    if (buffer.hasFailed() || type < 1 || type > kLastMessageType) {
        return nullptr;
    }
    std::unique_ptr<NetworkMessage> message;
    switch (MessageType(type)) {
    case MessageType::ServerStateUpdate:
    case MessageType::StateUpdate: {
        // Both state types share one message type for many classes, so the object type byte that
        // follows has to be read before anything can be built.
        const ObjectType objectType = ObjectType(buffer.readUInt8());
        if (buffer.hasFailed()) {
            return nullptr;
        }
        // The same object type can lead to different results: Totem gives a TotemPacket as a view
        // state and null as a server state.
        message = MessageType(type) == MessageType::ServerStateUpdate ? makeServerStatePacket(objectType)
                                                                      : makeStatePacket(objectType);
        break;
    }
    default:
        message = makeMessage(MessageType(type));
        break;
    }
    if (message == nullptr) {
        return nullptr;
    }
    // The message reads its own header again, so the look-ahead must be undone. With a start of
    // 20, the position is 21 after an event's type byte or 22 after a state's two bytes, and
    // returns to 20 here.
    buffer.setPosition(start);
    message->read(buffer);
    // read returns nothing, so the buffer's flag is the only sign of bytes that ended early. The
    // half-filled message is deleted on return and never reaches apply.
    if (buffer.hasFailed()) {
        return nullptr;
    }
    return message;
}

void applyMessages(const std::vector<NetworkMessage*>& messages, float dt)
{
    // The list must not change size while it runs, because an apply that added to this vector
    // would invalidate the loop's iterators. Entries must not be null.
    for (NetworkMessage* message : messages) {
        message->apply(dt);
    }
}
