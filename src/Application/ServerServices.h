#pragma once

#include <cstdint>
#include <vector>

class NetworkMessage;
class ObjectId;
class ServerObject;

// What the application asks of the server-side simulation, which lives above it. The server library
// registers its implementation from main; while none is registered each call is logged once and does
// nothing (no characters, no messages). Main thread only.
class ServerServices
{
public:
    virtual ~ServerServices() = default;

    // The server's start-up hook.
    virtual void startUp() = 0;

    // Ends a level's world: every object removed, every message dropped.
    virtual void clear() = 0;
    // One frame of dt seconds.
    virtual void update(float dt) = 0;
    // The frame's state messages: target 1 for this machine's client side, 0 for the peer. The caller
    // owns them.
    virtual std::vector<NetworkMessage*> collectStatePackets(int32_t target) = 0;
    // The frame's outgoing messages, still owned by the server; without includeLocalOnly only those
    // that also go to the peer.
    virtual std::vector<NetworkMessage*> getOutgoingMessages(bool includeLocalOnly) = 0;
    virtual void clearOutgoingMessages() = 0;
    // True when the server took the event message (it owns it from then on); false leaves it with
    // the caller.
    virtual bool queueMessage(NetworkMessage* message) = 0;
    // The peer's messages, applied in order; the caller keeps them.
    virtual void applyPeerMessages(const std::vector<NetworkMessage*>& messages, float dt) = 0;

    // The player characters present, in character index order (0 Pim, 1 Lox, 2 Wuz).
    virtual std::vector<ServerObject*> getPlayers() = 0;
    // The player character of that index, or null.
    virtual ServerObject* getPlayer(int32_t index) = 0;
    // Every object in the world, in the order they joined.
    virtual std::vector<ServerObject*> getObjects() = 0;

    // Kills the object with the cause (once; it leaves at the next flush).
    virtual void kill(ServerObject& object, int32_t cause) = 0;
    // A new runtime id from the server's counter.
    virtual int32_t nextRuntimeId() = 0;
    // Tells the object it was defeated.
    virtual void onDefeated(ServerObject& object) = 0;
    // The level object the object came from (invalid for the others).
    virtual ObjectId getObjectId(const ServerObject& object) = 0;
    // Removes the objects made from that level object.
    virtual void removeById(const ObjectId& id) = 0;
};

// The registered services, or the empty ones; never null.
ServerServices& getServerServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setServerServices(ServerServices* services);
