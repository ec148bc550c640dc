#pragma once

#include "Networking/BaseNetClient.h"
#include "Networking/LobbyJoinRequests.h"
#include "Networking/Steam/SteamLobbyClient.h"
#include "steam/SteamMatchmaking.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkBuffer;
class NetworkManager;
class PacketCounter;
class SteamLobby;
class StatsGroup;

// The network client of online play over Steam: a lobby of two stands for the room and every message
// travels as one peer-to-peer packet of its own to the other member, behind the lobby's packet header.
// Packet types: 0 reliable and 1 unreliable game messages, 2 ping, 3 ping answer (the ping's time
// stamp), 4 direct messages, 5 voice; all but 1 travel reliably. It measures the round trip to the
// peer, estimates the peer's clock from the unreliable packets' stamps, and takes up lobby
// invitations from Steam or from "+connect_lobby <id>" on the command line. Its six debug values form
// the group "Network". Main thread only.
class SteamNetClient : public BaseNetClient, public SteamLobbyClient, public LobbyJoinRequests
{
public:
    // The Steam callbacks of the client: invitations accepted in Steam and the results of lobby
    // searches.
    class SteamCallbacks
    {
    public:
        explicit SteamCallbacks(SteamNetClient& owner);
        SteamCallbacks(const SteamCallbacks&) = delete;
        SteamCallbacks& operator=(const SteamCallbacks&) = delete;

        CSteamID GetRequestedLobbyID() const { return requestedLobbyID; }
        void SetRequestedLobbyID(CSteamID id) { requestedLobbyID = id; }
        void ClearRequestedLobbyID() { requestedLobbyID = CSteamID(); }
        // Asks for the lobby list; its result replaces any search still pending. With a name, the
        // first listed lobby of that name is joined; without, a random one.
        void SearchForLobby();
        void SearchForNamedLobby(const std::string& name);

        void OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* param);
        void OnLobbyMatchList(LobbyMatchList_t* result, bool IOFailure);

    private:
        CCallback<SteamCallbacks, GameLobbyJoinRequested_t> lobbyJoinRequested;
        CCallResult<SteamCallbacks, LobbyMatchList_t> lobbyMatchList;
        SteamNetClient& owner;
        CSteamID requestedLobbyID;
        // The name a search looks for; empty for a random search.
        std::string searchedName;
    };

    // The result code of a random search without a match, and of a named join without its room.
    static constexpr int32_t kNoRandomRoomFound = 32760;
    static constexpr int32_t kRoomDoesNotExist = 32758;
    // The result code of an invited join that failed.
    static constexpr int32_t kInvitedJoinFailed = 1;
    // Each outgoing message is written into a buffer of this capacity.
    static constexpr uint16_t kMessageCapacity = 0x7FFF;

    SteamNetClient();
    ~SteamNetClient() override;

    // The manager whose state gates sending; the network manager's instance when none is set.
    void setManager(const NetworkManager* watched) { manager = watched; }

    void init(const std::vector<std::string>& words) override;
    void service(float dt) override;
    void update(float dt) override;
    int32_t getPlayerCount() override;
    bool isInLobby() override { return lobby != nullptr; }
    bool isInRoom() override { return lobby != nullptr; }
    std::string getRoomName() override;
    // Joins the listed public, joinable lobby of that name; onJoinRoomResult tells the outcome after
    // Steam answered the entry (kRoomDoesNotExist when there is none).
    void joinRoom(const std::string& name) override;
    void joinRandomRoom() override;
    void createRoom() override;
    // A public room listed under the name.
    void createNamedRoom(const std::string& name) override;
    void createPrivateRoom() override;
    void lockRoom() override;
    void send(std::vector<NetworkMessage*> messages, int32_t packetType) override;
    void sendMessages(std::vector<NetworkMessage*> messages) override;
    void queueDirectMessage(NetworkMessage* message) override;
    void sendVoice(const uint8_t* bytes, uint32_t size) override;
    std::vector<NetworkMessage*> takeReceivedMessages() override;
    float getRoundTripTime() override { return roundTripTime; }
    double getSynchronizedTime() override;
    double getLocalTime() override { return BaseNetClient::getLocalTime(); }
    void connect(const std::string& serverAddress, ConnectionOptions options) override;
    void disconnect() override;

    bool hasPendingLobbyJoinRequest() override;
    void joinRequestedLobby() override;

    void destroyLobby();
    // The lobby a search found (CSteamID() for none): joined, the outcome reported once Steam
    // answered the entry.
    void onRandomLobbyFound(CSteamID lobbyID);
    // The lobby of the searched name (CSteamID() for none).
    void onNamedLobbyFound(CSteamID lobbyID);
    void reportLobbyCreated(int errorCode) override;
    void reportLobbyEntered(uint32_t response) override;

    SteamCallbacks& getSteamCallbacks() { return *steamCallbacks; }
    SteamLobby* getLobby() { return lobby.get(); }
    PacketCounter& getPacketCounter() { return *packetCounter; }
    float getServerTimeDifference() const { return serverTimeDifference; }
    double getLastReceivedRemoteTime() const { return lastReceivedRemoteTime; }

private:
    // What the pending lobby entry answers when Steam reports it.
    enum class JoinKind { None, Random, Named, Invited };

    int32_t managerState() const;
    void makeLobby(ELobbyType type, const std::string& name);
    void joinLobby(CSteamID lobbyID, JoinKind kind);
    void sendPing();
    void answerPing(double stamp);
    // A ping answer: its payload (the echoed stamp of one of this machine's pings) and the peer's
    // clock when it answered.
    void takeRoundTripSample(const std::vector<uint8_t>& payload, double answeredAt);
    void notifyJoinRoomResult(int32_t errorCode);

    double localTime = 0.0;
    double lastReceivedRemoteTime = 0.0;
    int queuedInputPackets = 0;
    int queuedOutputPackets = 0;
    std::vector<std::unique_ptr<NetworkMessage>> outgoingDirectMessages;
    std::vector<std::unique_ptr<NetworkMessage>> receivedDirectMessages;
    std::vector<std::unique_ptr<NetworkMessage>> receivedUnreliableMessages;
    std::vector<std::unique_ptr<NetworkMessage>> receivedReliableMessages;
    float roundTripTime = 0.0f;
    float serverTimeDifference = 0.0f;
    // The last ping answers: each one's round trip and the clock difference it shows. The difference
    // comes from the quickest of them, whose answer waited least on the way.
    struct ClockSample
    {
        double roundTrip = 0.0;
        double difference = 0.0;
    };
    static constexpr size_t kClockSamples = 16;
    std::vector<ClockSample> clockSamples;
    size_t nextClockSample = 0;
    float pingCountdown;
    std::unique_ptr<PacketCounter> packetCounter;
    // Each sent message is written here, a buffer of kMessageCapacity kept for the client's life.
    std::unique_ptr<NetworkBuffer> messageBuffer;
    std::unique_ptr<SteamLobby> lobby;
    std::unique_ptr<SteamCallbacks> steamCallbacks;
    const NetworkManager* manager = nullptr;
    StatsGroup* statsGroup = nullptr;
    JoinKind pendingJoin = JoinKind::None;
    // The name a created lobby is listed under once Steam gave it its id.
    std::string roomName;
};

// The Steam client, as the network manager's client maker.
std::unique_ptr<BaseNetClient> makeSteamNetClient();
