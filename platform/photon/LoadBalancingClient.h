#pragma once

#include "photon/PhotonHashtable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class LobbyDirectory;
class NetContext;
struct LobbyControl;
struct LobbyEntry;
struct NetEvent;
} // namespace Platform

// The Photon SDK's cloud load-balancing client as a stand-in on this machine: the cloud's regions are
// the four local names below, a region's rooms are lobby files under
// $XDG_DATA_HOME/pimlox/net/photon/<region>, and the players of a room talk over one UDP host per
// client (Platform::NetContext), the room's owner answering joins with the lobby messages of
// net/LobbyControl.h. Notifications and events reach the listener only inside service. Main thread
// only.
//
// Environment:
//   PIMLOX_PHOTON_DELAY_EU, _US, _JP, _ASIA  milliseconds a connection to that region takes, which is
//                                            also its round-trip time (default 0).
namespace ExitGames::LoadBalancing {

// The room and player properties; of a room's, the directory keeps "invite" only (the one the lobby
// lists): "y" makes the room one that random joins do not find.
using Properties = std::map<std::string, std::string>;

struct Player
{
    int32_t number = 0;
    std::string name;
};

// The cloud's regions, as PingTask measures them.
constexpr const char* kRegionHosts[] = {"eu.cloud.pimlox.invalid", "us.cloud.pimlox.invalid",
                                        "jp.cloud.pimlox.invalid", "asia.cloud.pimlox.invalid"};

// Error codes of the results: no room of that name, the room is full, it is closed, no room matched.
constexpr int32_t kErrorGameDoesNotExist = 32758;
constexpr int32_t kErrorGameFull = 32765;
constexpr int32_t kErrorGameClosed = 32764;
constexpr int32_t kErrorNoRandomMatchFound = 32760;
// A connection error: the server cannot be reached.
constexpr int32_t kErrorExceptionOnConnect = 1039;
// A room operation asked for in a state that does not allow it (not in the lobby).
constexpr int32_t kErrorOperationNotAllowed = -3;

// The client's states, in the SDK's numbering.
enum PeerState : int32_t {
    kStateUninitialized = 0,
    kStatePeerCreated = 1,
    kStateConnecting = 2,
    kStateJoinedLobby = 5,
    kStateJoining = 10,
    kStateJoined = 11,
    kStateLeaving = 12,
    kStateDisconnecting = 18,
    kStateDisconnected = 19,
};

// What the client tells its owner, in the SDK's order. Every body is empty.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void debugReturn(int32_t /*level*/, const std::wstring& /*text*/) {}
    virtual void connectionErrorReturn(int32_t /*errorCode*/) {}
    virtual void clientErrorReturn(int32_t /*errorCode*/) {}
    virtual void warningReturn(int32_t /*warningCode*/) {}
    virtual void serverErrorReturn(int32_t /*errorCode*/) {}
    virtual void joinRoomEventAction(int32_t /*playerNumber*/, const std::vector<int32_t>& /*playerNumbers*/,
                                     const Player& /*player*/)
    {
    }
    virtual void leaveRoomEventAction(int32_t /*playerNumber*/) {}
    // content is the event's hashtable in its byte form (PhotonHashtable.h), as the peer sent it.
    virtual void customEventAction(int32_t /*playerNumber*/, uint8_t /*eventCode*/,
                                   const std::vector<uint8_t>& /*content*/)
    {
    }
    virtual void connectReturn(int32_t /*errorCode*/, const std::wstring& /*errorText*/) {}
    virtual void disconnectReturn() {}
    virtual void createRoomReturn(int32_t /*localPlayerNumber*/, const Properties& /*roomProperties*/,
                                  const Properties& /*playerProperties*/, int32_t /*errorCode*/,
                                  const std::wstring& /*errorText*/)
    {
    }
    virtual void joinRoomReturn(int32_t /*localPlayerNumber*/, const Properties& /*roomProperties*/,
                                const Properties& /*playerProperties*/, int32_t /*errorCode*/,
                                const std::wstring& /*errorText*/)
    {
    }
    virtual void joinRandomRoomReturn(int32_t /*localPlayerNumber*/, const Properties& /*roomProperties*/,
                                      const Properties& /*playerProperties*/, int32_t /*errorCode*/,
                                      const std::wstring& /*errorText*/)
    {
    }
    virtual void leaveRoomReturn(int32_t /*errorCode*/, const std::wstring& /*errorText*/) {}
    virtual void joinLobbyReturn() {}
    virtual void leaveLobbyReturn() {}
};

// The room the client is in.
struct Room
{
    std::wstring name;
    uint8_t maxPlayers = 2;
    bool open = true;
    Properties properties;
    // Player numbers by the member's host ("address:port"); the owner is 1.
    std::map<std::string, int32_t> players;
};

class Client
{
public:
    // listener must outlive the client. applicationId, version and user name label the client only.
    Client(Listener& listener, const std::wstring& applicationId, const std::wstring& applicationVersion,
           const std::wstring& userName, uint8_t connectionProtocol);
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Region host names only (kRegionHosts; empty: the first); any other address reports
    // connectionErrorReturn(1039) and leaves the client disconnected. The authentication values are
    // accepted and not checked. connectReturn follows after the region's delay.
    virtual bool connect(const std::string& address, uint8_t authenticationType = 0,
                         const std::string& authenticationParameters = std::string());
    // Leaves the room and the region; disconnectReturn follows, also when not connected.
    virtual void disconnect();
    // Sends what is queued, reads what arrived and delivers the notifications.
    virtual void service(bool dispatchIncomingCommands = true);

    // The three room operations need the lobby (state 5); otherwise their result reports
    // kErrorOperationNotAllowed. Results and errors arrive through the listener.
    virtual bool opCreateRoom(const std::wstring& name, bool visible, bool open, uint8_t maxPlayers,
                              const Properties& roomProperties,
                              const std::vector<std::string>& lobbyProperties);
    virtual bool opJoinRoom(const std::wstring& name);
    // A room of the region whose properties hold every pair of filter, with maxPlayers places.
    virtual bool opJoinRandomRoom(const Properties& filter, uint8_t maxPlayers);
    // Queues content for every other player of the room, sent by the next service; channel is any
    // number (ordering is per reliability). False, with a debugReturn, when not in a room.
    virtual bool opRaiseEvent(bool reliable, const Common::Hashtable& content, uint8_t eventCode,
                              uint8_t channel = 0);
    // Clears the joined room's open flag (owner only: the owner answers joins).
    virtual void setRoomOpen(bool open);

    virtual int32_t getState() const { return state; }
    // Null outside a room.
    virtual const Room* getCurrentlyJoinedRoom() const;
    // Milliseconds to the region the client is connected to.
    virtual int32_t getRoundTripTime() const { return roundTripMs; }
    // Incoming events and notifications waiting for service; events raised and not yet sent.
    virtual int32_t getQueuedIncomingCommands();
    virtual int32_t getQueuedOutgoingCommands() const { return static_cast<int32_t>(outgoing.size()); }
    // The connection's id: the port of its host, 0 while not connected.
    virtual uint16_t getPeerId() const { return peerId; }
    void setDebugOutputLevel(int32_t level) { debugLevel = level; }
    int32_t getDebugOutputLevel() const { return debugLevel; }

private:
    struct Outgoing
    {
        bool reliable = true;
        std::vector<uint8_t> frame;
    };

    void pull();
    void handle(const Platform::NetEvent& event);
    void handleControl(const std::string& from, const Platform::LobbyControl& control);
    void answerJoin(const std::string& from, const Platform::LobbyControl& control);
    void sendControl(const std::string& to, const Platform::LobbyControl& control);
    // Asks the owner of the first room of the region that matches to let this client in.
    bool startJoin(int32_t kind, const std::function<bool(const Platform::LobbyEntry&)>& matches);
    // code: the owner's answer (net/LobbyControl.h ENTER codes).
    void finishJoin(int32_t code, int32_t playerNumber);
    void notifyJoined(int32_t number);
    void removePlayer(const std::string& address);
    void leaveRoom();
    void announce();
    bool inRoom() const { return state == kStateJoined; }

    Listener& listener;
    int32_t state = kStatePeerCreated;
    int32_t debugLevel = 2;
    int32_t roundTripMs = 0;
    uint16_t peerId = 0;
    // When the pending connection completes (milliseconds since the epoch).
    int64_t connectDue = 0;
    bool disconnectPending = false;
    std::unique_ptr<Platform::NetContext> net;
    std::unique_ptr<Platform::LobbyDirectory> directory;
    std::unique_ptr<Room> room;
    uint64_t roomId = 0;
    bool owner = false;
    int32_t localPlayer = 0;
    // While joining: the owner's host, the room as listed and what kind of join it is.
    std::string joiningOwner;
    Room joiningRoom;
    int32_t joiningKind = 0;
    int64_t joinDeadline = 0;
    int64_t nextAnnounce = 0;
    std::vector<Platform::NetEvent> incoming;
    std::vector<Outgoing> outgoing;
    // Notifications waiting for the next service.
    std::vector<std::function<void()>> pending;
};

} // namespace ExitGames::LoadBalancing
