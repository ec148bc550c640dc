/*
 * Runs the world one frame at a time and gathers what happened into one ordered list of messages.
 * The collection reports additions and removals to the server as its listener, and those messages
 * go straight to outgoingMessages, while events wait in eventQueue until the end of update.
 * Callers read the outgoing list through borrowed pointers and then clear it. Messages from the
 * peer are sorted by type and applied to objects looked up by runtime id.
 */
#include "Server/Server.h"

#include "Application/Console.h"
#include "Foundation/Constants.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Networking/ServerStatePacket.h"
#include "Presentation/LevelServices.h"
#include "Server/CollisionManager.h"
#include "Server/MachineManager.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/PlayRole.h"

// The collection is its own first listener; the server, the factory, the machine manager (which
// adds itself) and the collision manager follow in this order.
Server::Server()
    : collection(std::make_unique<ServerObjectCollection>()),
      factory(std::make_unique<ServerObjectFactory>(collection.get())),
      collisionManager(std::make_unique<CollisionManager>()),
      particlePacketFactory(std::make_unique<ParticlePacketFactory>(eventQueue)),
      sfxFactory(std::make_unique<SFXFactory>(eventQueue))
{
    collection->addListener(this);
    collection->addListener(factory.get());
    // Made here and not in the initializer list: its constructor registers it as a listener, and
    // this spot puts it between the factory and the collision manager.
    machineManager = std::make_unique<MachineManager>(collection.get());
    collection->addListener(collisionManager.get());
    Stats::getInstance().addGroup("Game Objects", Stats::kPolicyReuse);
    statsEntry = new StatsVals("Server", "");
}

// The collection goes first, while the factory it tells is still there; its destructor tells nobody.
// The machine manager leaves the collection before that.
Server::~Server()
{
    machineManager.reset();
    collection.reset();
}

void Server::update(float dt)
{
    if (!DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        dt *= DEBUGGING_SERVER_TIME_MODIFIER;
    }
    collection->update(dt);
    machineManager->update(dt);
    // Settles what the objects and machines left pending before contacts are tested. The second
    // flush does the same for the contacts, so their results still go out with this frame.
    collection->flushPending();
    collisionManager->update();
    collection->flushPending();
    // Events go behind the flushes' messages, so an event about an object made this frame comes
    // after its construction message, if it has one.
    for (std::unique_ptr<NetworkMessage>& message : eventQueue) {
        outgoingMessages.push_back(std::move(message));
    }
    // The moved-from entries are null pointers by now. Left in place, they would reach
    // outgoingMessages next frame and be dereferenced there.
    eventQueue.clear();
    // The console lists the live objects by runtime id and type while it is open.
    if (Console::getInstance().isOpen()) {
        statsEntry->value = collection->debugLabels();
    }
}

void Server::queueMessage(std::unique_ptr<NetworkMessage> message)
{
    eventQueue.push_back(std::move(message));
}

std::vector<std::unique_ptr<NetworkMessage>> Server::collectStatePackets(int32_t target)
{
    return collection->collectStatePackets(target);
}

void Server::appendStatePackets(int32_t target, std::vector<NetworkMessage*>& into)
{
    collection->appendStatePackets(target, into);
}

std::vector<NetworkMessage*> Server::getOutgoingMessages(bool includeLocalOnly) const
{
    std::vector<NetworkMessage*> messages;
    appendOutgoingMessages(includeLocalOnly, messages);
    return messages;
}

void Server::appendOutgoingMessages(bool includeLocalOnly, std::vector<NetworkMessage*>& into) const
{
    into.reserve(into.size() + outgoingMessages.size());
    for (const std::unique_ptr<NetworkMessage>& message : outgoingMessages) {
        if (includeLocalOnly || !message->isForLocalClient()) {
            into.push_back(message.get());
        }
    }
}

void Server::clearOutgoingMessages()
{
    // Pointers handed out by getOutgoingMessages or appendOutgoingMessages dangle after this, so
    // they must be used up first.
    outgoingMessages.clear();
}

void Server::applyPeerMessages(const std::vector<NetworkMessage*>& messages, float dt)
{
    for (NetworkMessage* message : messages) {
        applyPeerMessage(message, dt);
    }
}

void Server::applyPeerMessage(NetworkMessage* message, float /*dt*/)
{
    // The type value alone picks the static_cast, so it must match the message's real class.
    switch (message->getType()) {
    case MessageType::ServerStateUpdate: {
        auto* packet = static_cast<ServerStatePacket*>(message);
        ServerObject* object = findObject(int32_t(packet->runtimeId));
        // A state that arrives while the lock runs is dropped, not kept for later.
        if (object != nullptr && !object->isServerStateLocked()) {
            object->applyServerStatePacket(packet);
        }
        break;
    }
    case MessageType::ObjectConstruction: {
        const auto* packet = static_cast<ConstructionPacket*>(message);
        if (packet->createOnPeer) {
            getLevelServices().spawnObjectFromPeer(packet->levelObject, int32_t(packet->runtimeId));
        }
        break;
    }
    case MessageType::ObjectDestruction:
        collection->removeByRuntimeId(int32_t(static_cast<DestructionPacket*>(message)->runtimeId));
        break;
    default:
        break;
    }
}

ServerObject* Server::findObject(int32_t runtimeId) const
{
    return collection->findByRuntimeId(runtimeId);
}

void Server::clear()
{
    machineManager->stopAllLoops();
    collection->clear();
    machineManager->reset();
    eventQueue.clear();
    // Must follow collection->clear(), whose removals call onObjectRemoved and queue a destruction
    // message each; those belong to the ended level.
    outgoingMessages.clear();
}

void Server::onObjectAdded(ServerObject* object)
{
    // Authority is needed so that only the leading machine announces the object.
    if (isOnlinePlay() && object->getSyncMode() == ServerObject::kSyncConstructed && object->hasAuthority()) {
        outgoingMessages.push_back(object->makeConstructionPacket());
    }
}

void Server::onObjectRemoved(ServerObject* object)
{
    auto packet = std::make_unique<DestructionPacket>(uint32_t(object->getRuntimeId()));
    const int32_t mode = object->getSyncMode();
    const bool mirrored = mode == ServerObject::kSyncState || mode == ServerObject::kSyncConstructed;
    // A mirrored object led here gives !(true && true) = false, so its message also goes to the
    // peer. Without authority the result is true and the message stays local, so a removal ordered
    // by the peer is not sent back to it.
    packet->setForLocalClient(!(mirrored && object->hasAuthority()));
    outgoingMessages.push_back(std::move(packet));
}
