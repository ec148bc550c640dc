#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkMessage;
class State;

// Messages of the network library, opaque here: made, applied, sent and deleted through the network
// services.
using MessageList = std::vector<NetworkMessage*>;

// What the application asks of the network layer, which lives above it: the network manager's
// command line, start-up, rooms by name, per-frame update, play mode and role, and the online set-up
// state.
// The network library registers its implementation from main; while none is registered every call
// is logged once and does nothing (local play). Main thread only.
class NetworkServices
{
public:
    virtual ~NetworkServices() = default;

    // The network manager's command-line handler: every command-line word, in order.
    virtual void init(const std::vector<std::string>& words) = 0;
    // The network manager's start-up hook.
    virtual void startUp() = 0;
    virtual void hostRoomByName(const std::string& name) = 0;
    virtual void joinRoomByName(const std::string& name) = 0;
    // flag 0: the full update; 1: the service-only update. frameTime in seconds.
    virtual void update(int32_t flag, double frameTime) = 0;
    // 0 local play, 1 online.
    virtual void setMode(int32_t mode) = 0;
    // The play mode the last game started with (NetworkManager::getMode): 0 local play, 1 online.
    virtual int32_t getMode() const = 0;
    // Whether this machine joined another's room (NetworkManager::isGuest).
    virtual bool isGuest() const = 0;
    // The ping the network client reports, in seconds; 0 where nobody measures one.
    virtual float getPing() const { return 0.0f; }
    // The rolling average of the measured round trips to the peer, in seconds; 0 where nobody measures.
    virtual float getRoundTripTime() { return 0.0f; }
    // The online set-up lobby state (id 8); null when there is none.
    virtual std::unique_ptr<State> createMultiplayerSetupState() = 0;
    // The connection state (NetworkManager::getState): 0 idle, 1 room full, 7 an error is pending.
    virtual int32_t getState() const = 0;
    virtual int32_t getGuestFlag() const = 0;
    // True in local play and on the machine that made the room.
    virtual bool isAuthority() const = 0;
    // Acts on an accepted invitation; polled every frame.
    virtual void handleLobbyJoinRequest() = 0;
    // The pending error's code (0: none) and its localised text; clearError removes it.
    virtual int32_t getLastErrorCode() const = 0;
    virtual std::wstring getLastErrorText() const = 0;
    virtual void clearError() = 0;

    // The in-game state's messages. Each has an empty form here: nothing received, sent or made.
    // Takes ownership of the message, which goes to the peer.
    virtual void queueDirectMessage(NetworkMessage* message);
    // Writes the messages out to the peer during the call; the caller keeps them.
    virtual void sendMessages(const MessageList& messages);
    // The peer's messages since the last call; the caller owns them.
    virtual MessageList takeReceivedMessages();
    // Each message applies itself, in order (dt in seconds).
    virtual void applyMessages(const MessageList& messages, float dt);
    // Deletes every message of the list and empties it.
    virtual void deleteMessages(MessageList& messages);
    // New messages, owned by the caller; null while the seam is empty.
    virtual NetworkMessage* makeGameStateMessage(int32_t phase, int32_t collected, int32_t encountered);
    virtual NetworkMessage* makeLoadingCompleteMessage();
    // The respawn event: both characters' positions and runtime ids (-1: no second character), the
    // spare number and whether it follows a death.
    virtual NetworkMessage* makeRespawnPacket(const Vector2& first, const Vector2& second, int32_t firstId,
                                              int32_t secondId, int32_t spare, bool afterDeath);
};

// The registered services, or the empty ones; never null.
NetworkServices& getNetworkServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setNetworkServices(NetworkServices* services);
