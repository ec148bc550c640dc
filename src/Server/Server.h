#pragma once

#include "Foundation/Singleton.h"
#include "Server/ICollectionListener.h"

#include <cstdint>
#include <memory>
#include <vector>

class CollisionManager;
class MachineManager;
class NetworkMessage;
class ParticlePacketFactory;
class SFXFactory;
class ServerObjectCollection;
class ServerObjectFactory;
class StatsVals;

// The authoritative game world of the server side, one per process and on every machine: it owns
// the store of server objects and the object factory, advances them once per frame, and turns what
// happens into messages for the client side and the peer. Messages belong to the server from
// queueMessage until clearOutgoingMessages. Main thread only.
class Server : public Singleton<Server>, public ICollectionListener
{
public:
    ~Server() override;

    // One frame of dt seconds: the objects' updates, the machines, a flush, the contacts, a second
    // flush, then the frame's event messages behind the flushes' construction and destruction
    // messages.
    void update(float dt);
    // Takes the event message; it joins the outgoing messages at the end of the next update.
    void queueMessage(std::unique_ptr<NetworkMessage> message);
    // The frame's state messages: target 1 for this machine's client side, 0 for the peer. The
    // caller owns them.
    std::vector<std::unique_ptr<NetworkMessage>> collectStatePackets(int32_t target);
    // The same messages appended to the list, which then owns them.
    void appendStatePackets(int32_t target, std::vector<NetworkMessage*>& into);
    // The outgoing messages in order, still owned by the server; without includeLocalOnly only
    // those that also go to the peer.
    std::vector<NetworkMessage*> getOutgoingMessages(bool includeLocalOnly) const;
    // The same messages appended to the list (the server still owns them).
    void appendOutgoingMessages(bool includeLocalOnly, std::vector<NetworkMessage*>& into) const;
    // Deletes the outgoing messages.
    void clearOutgoingMessages();
    // Applies the peer's messages in order; the caller keeps them.
    void applyPeerMessages(const std::vector<NetworkMessage*>& messages, float dt);
    // A server state goes to its object unless the object's lock runs, a construction of a level
    // object goes to the level, a destruction removes its object; messages for objects that do not
    // exist and every other type change nothing.
    void applyPeerMessage(NetworkMessage* message, float dt);
    // The live object with that runtime id, or null.
    ServerObject* findObject(int32_t runtimeId) const;
    // Ends a level's world: the machine loops silenced, every object removed with notification and
    // deleted, every message dropped. The members live on for the next level.
    void clear();

    ServerObjectCollection* getCollection() const { return collection.get(); }
    ServerObjectFactory* getFactory() const { return factory.get(); }
    CollisionManager* getCollisionManager() const { return collisionManager.get(); }
    // The machines made of the world's parts and valves.
    MachineManager* getMachineManager() const { return machineManager.get(); }
    // The makers of particle and sound messages, which queue them as the frame's events.
    ParticlePacketFactory* getParticlePacketFactory() const { return particlePacketFactory.get(); }
    SFXFactory* getSfxFactory() const { return sfxFactory.get(); }

    // Online, the objects made with authority and sync mode 1 are announced to the peer.
    void onObjectAdded(ServerObject* object) override;
    // Every removal becomes a destruction message, for the peer too when the object is mirrored there
    // (sync mode 1 or 3) and this machine leads it.
    void onObjectRemoved(ServerObject* object) override;

private:
    friend class Singleton<Server>;
    Server();

    std::unique_ptr<ServerObjectCollection> collection;
    std::unique_ptr<ServerObjectFactory> factory;
    std::unique_ptr<CollisionManager> collisionManager;
    std::unique_ptr<MachineManager> machineManager;
    std::vector<std::unique_ptr<NetworkMessage>> outgoingMessages;
    std::vector<std::unique_ptr<NetworkMessage>> eventQueue;
    std::unique_ptr<ParticlePacketFactory> particlePacketFactory;
    std::unique_ptr<SFXFactory> sfxFactory;
    // The "Server" entry of the debug group "Game Objects", owned by that group.
    StatsVals* statsEntry;
};
