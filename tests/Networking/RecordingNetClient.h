#pragma once

#include "Networking/BaseNetClient.h"
#include "Networking/LobbyJoinRequests.h"
#include "Networking/PingTask.h"

#include "Networking/NetworkMessage.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A scripted network client: records every operation by name ("connect eu", "createRoom", ...) and
// answers an operation during the call when answers holds a code for it (its name without
// arguments); an operation without an answer waits, as a back-end that never replies. disconnect
// answers unless answers says otherwise. The clock is the test's.
class RecordingNetClient final : public BaseNetClient, public CloudConnectionState, public LobbyJoinRequests
{
public:
    explicit RecordingNetClient(int32_t clientType = 1) : BaseNetClient(clientType) {}

    void init(const std::vector<std::string>& words) override;
    void service(float) override { calls.push_back("service"); }
    void update(float) override { calls.push_back("update"); }
    int32_t getPlayerCount() override { return playerCount; }
    bool isInLobby() override { return false; }
    bool isInRoom() override { return playerCount > 0; }
    std::string getRoomName() override { return "room"; }
    void joinRoom(const std::string& name) override;
    void joinRandomRoom() override;
    void createRoom() override { roomMade("createRoom"); }
    void createNamedRoom(const std::string& name) override { roomMade("createNamedRoom " + name); }
    void createPrivateRoom() override { roomMade("createPrivateRoom"); }
    void lockRoom() override { calls.push_back("lockRoom"); }
    void send(std::vector<NetworkMessage*>, int32_t) override {}
    void sendMessages(std::vector<NetworkMessage*> messages) override;
    void queueDirectMessage(NetworkMessage* message) override;
    void sendVoice(const uint8_t*, uint32_t size) override { calls.push_back("sendVoice " + std::to_string(size)); }
    // What the test put in incoming, handed over once.
    std::vector<NetworkMessage*> takeReceivedMessages() override { return std::exchange(incoming, {}); }
    float getRoundTripTime() override { return roundTripTime; }
    double getSynchronizedTime() override { return now + 100.0; }
    double getLocalTime() override { return now; }
    void connect(const std::string& serverAddress, ConnectionOptions options) override;
    void disconnect() override;

    int32_t getConnectionState() const override { return connectionState; }
    bool hasPendingLobbyJoinRequest() override { return lobbyRequest; }
    void joinRequestedLobby() override { calls.push_back("joinRequestedLobby"); }

    // Calls onJoinRoomResult / onConnectionError on every listener, as a back-end would.
    void reportJoinRoomResult(int32_t errorCode);
    void reportConnectionError(int32_t errorCode);
    // How many listeners hold that pointer.
    size_t listenerCount(const OptionalNetworkListener* listener) const;
    // The recorded calls that start with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    std::vector<std::string> calls;
    // The peer's messages the next takeReceivedMessages hands over; owned until then.
    std::vector<NetworkMessage*> incoming;
    // The queued direct messages, in order.
    std::vector<std::unique_ptr<NetworkMessage>> directMessages;
    std::map<std::string, int32_t> answers;
    // Seconds, as the back-end's rolling average.
    float roundTripTime = 0.25f;
    // Seconds each connection to a host takes before it is answered (connect advances the clock).
    std::map<std::string, double> connectSeconds;
    // Hosts whose connection reports a connection error instead of a result.
    std::vector<std::string> unreachable;
    int32_t playerCount = 0;
    int32_t connectionState = CloudConnectionState::kCreated;
    bool lobbyRequest = false;
    double now = 1000.0;

private:
    void roomMade(const std::string& call);
};
