#pragma once

#include "Networking/OptionalNetworkListener.h"

#include <cstdint>
#include <string>
#include <vector>

class NetworkMessage;

// The network back-end that the network manager owns: connects to a matchmaking service, makes,
// joins and locks a two-player room, carries messages and voice to the peer, measures the round trip
// and keeps a clock shared with the peer. Outcomes reach the registered listeners. clientType tells
// the back-ends apart: 1 for a client that needs Steam, 0 for one that can measure cloud regions.
// Main thread only.
class BaseNetClient
{
public:
    explicit BaseNetClient(int32_t clientType) : clientType(clientType) {}
    virtual ~BaseNetClient() = default;
    BaseNetClient(const BaseNetClient&) = delete;
    BaseNetClient& operator=(const BaseNetClient&) = delete;

    // Start-up options from the command line (every word, in order).
    virtual void init(const std::vector<std::string>& words) = 0;
    // Sends what is queued and pings, while in a room.
    virtual void service(float dt) = 0;
    // Reads everything the peer sent since the last call.
    virtual void update(float dt) = 0;
    // Players in the current room; 0 when not in a room.
    virtual int32_t getPlayerCount() = 0;
    virtual bool isInLobby() = 0;
    virtual bool isInRoom() = 0;
    virtual std::string getRoomName() = 0;
    // Outcome through onJoinRoomResult.
    virtual void joinRoom(const std::string& name) = 0;
    // Any open room not made for an invitation; outcome through onJoinRandomRoomResult, error 32760
    // when none was found.
    virtual void joinRandomRoom() = 0;
    // The three room makers report through onCreateRoomResult.
    virtual void createRoom() = 0;
    virtual void createNamedRoom(const std::string& name) = 0;
    // A room that random joins do not find.
    virtual void createPrivateRoom() = 0;
    // Closes the room to further joins.
    virtual void lockRoom() = 0;
    // Sends each message under the packet type; the caller keeps the messages.
    virtual void send(std::vector<NetworkMessage*> messages, int32_t packetType) = 0;
    // Only while the room is full: the unreliable messages under packet type 1, then the reliable
    // ones under 0, each part in order.
    virtual void sendMessages(std::vector<NetworkMessage*> messages) = 0;
    // Queues a message for the next service; the client owns it from here.
    virtual void queueDirectMessage(NetworkMessage* message) = 0;
    virtual void sendVoice(const uint8_t* bytes, uint32_t size) = 0;
    // The game messages received since the last call, reliable ones first; the caller owns them.
    virtual std::vector<NetworkMessage*> takeReceivedMessages() = 0;
    // Rolling average of the measured round trips, seconds.
    virtual float getRoundTripTime() = 0;
    // getLocalTime plus the estimated offset of the peer's clock, seconds.
    virtual double getSynchronizedTime() = 0;
    // Seconds since an arbitrary start on the monotonic clock, at its full resolution: never wraps.
    virtual double getLocalTime();
    // The frame's clock. A frame's world stands for the instant the frame began (its time step ends
    // there), so the game messages of a frame are stamped with that instant, and a received message's
    // age counts to the receiving frame's, not to when the bytes happened to be written or read:
    // otherwise how long each machine's frame had run before it sent or applied would move the
    // peer's characters back and forth. Before the first frame it is the local clock.
    void beginFrame() { frameStart = getLocalTime(); frameBegun = true; }
    double getFrameTime() { return frameBegun ? frameStart : getLocalTime(); }
    // The peer's clock at the frame's start: getFrameTime plus the estimated offset of the peer's clock.
    double getSynchronizedFrameTime() { return getFrameTime() + (getSynchronizedTime() - getLocalTime()); }
    // Outcome through onConnectResult (0 success).
    virtual void connect(const std::string& serverAddress, ConnectionOptions options) = 0;
    // Outcome through onDisconnected.
    virtual void disconnect() = 0;

    void addListener(OptionalNetworkListener* listener);
    // Removes every occurrence of the listener.
    void removeListener(OptionalNetworkListener* listener);
    int32_t getClientType() const { return clientType; }

    // Each calls the callback on a copy of the listener list, so listeners may add and remove
    // listeners (themselves included) while notified; one added during the walk is not called.
    void notifyConnectResult(int32_t errorCode, const std::wstring& errorText);
    void notifyDisconnected();
    void notifyCreateRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                                const NetworkProperties& playerProperties, int32_t errorCode,
                                const std::wstring& errorText);
    void notifyJoinRandomRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                                    const NetworkProperties& playerProperties, int32_t errorCode,
                                    const std::wstring& errorText);

protected:
    // For implementations passing on notifications of their own: walk a copy, as the notifiers do.
    const std::vector<OptionalNetworkListener*>& getListeners() const { return listeners; }

private:
    std::vector<OptionalNetworkListener*> listeners;
    int32_t clientType;
    double frameStart = 0.0;
    bool frameBegun = false;
};
