#pragma once

#include "Application/NetworkServices.h"

#include "Foundation/ObjectId.h"

#include <cstdint>
#include <vector>

class ServerObject;
class Vector2;

// What the application asks of the server-side simulation, which lives above it. The server library
// registers its implementation from main; while none is registered each call is logged once and does
// nothing (no characters, no messages). Main thread only.
class ServerServices
{
public:
    virtual ~ServerServices() = default;

    // The server's start-up hook.
    virtual void startUp() = 0;

    // The in-game state's calls. Each has an empty form here: no characters, no objects, no
    // messages, runtime id 0.
    // Removes every server object and queued message.
    virtual void clear();
    virtual void update(float dt);
    // New state messages: for the local client (forLocal, flag set) or the peer (flag clear),
    // appended to the list; the caller owns them. A list the caller keeps from frame to frame takes
    // no allocation.
    virtual void appendStatePackets(bool forLocal, MessageList& into);
    // The queued event messages, all of them (forLocal) or only those with the local-only flag clear,
    // appended to the list; the server keeps them until clearOutgoingMessages.
    virtual void appendOutgoingMessages(bool forLocal, MessageList& into);
    // The same in lists of their own.
    MessageList collectStatePackets(bool forLocal);
    MessageList getOutgoingMessages(bool forLocal);
    // Deletes every queued event message.
    virtual void clearOutgoingMessages();
    // The server takes ownership; the message leaves with the frame's other events.
    virtual void queueMessage(NetworkMessage* message);
    // The peer's server-state messages go into the server's copies of the peer's objects.
    virtual void applyPeerMessages(const MessageList& messages, float dt);
    // The player character of slot 0 or 1: false when it does not exist (it is gone once dead).
    virtual bool getPlayerPosition(int32_t slot, Vector2& position);
    // The existing character's state: 2 dying, otherwise 0.
    virtual int32_t getPlayerState(int32_t slot);
    // The character dies unless its state is already 2.
    virtual void killPlayer(int32_t slot);
    // The ids of every server object, in the collection's order.
    virtual std::vector<ObjectId> getObjectIds();
    // Every server object readies itself for the players' respawn (enemies remove themselves).
    virtual void defeatObjectsForRespawn();
    virtual int32_t nextRuntimeId();
    virtual void removeById(const ObjectId& id);
    // The player characters' count, and the trophy counts of the player characters: kTrophyFins or
    // kTrophyHeaders (0 while empty).
    virtual int32_t getPlayerCount();
    // Restarts the character's timed state with the factor.
    virtual void restartTimedState(int32_t index, float factor);
    virtual int32_t getTrophyCount(int32_t kind);

    static constexpr int32_t kTrophyFins = 0;
    static constexpr int32_t kTrophyHeaders = 1;
    // The server's objects in the order they joined, for code above the application that holds them
    // only within a frame.
    virtual std::vector<ServerObject*> getObjects();
};

// The registered services, or the empty ones; never null.
ServerServices& getServerServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setServerServices(ServerServices* services);
