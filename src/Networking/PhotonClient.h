#pragma once

#include "Networking/BaseNetClient.h"
#include "Networking/PingTask.h"

#include "photon/LoadBalancingClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NetworkBuffer;
class NetworkManager;
class PacketCounter;
class StatsGroup;

// The network back-end over the Photon cloud's load-balancing client: a room of the cloud is the
// room, and the game's messages travel as the room's custom events, up to 255 messages to an event
// under one time stamp. It is the SDK client's listener and passes its notifications on to its own
// listeners. Client type 0, so PingTask measures the cloud's regions through it. Main thread only.
class PhotonClient final : public BaseNetClient,
                           public CloudConnectionState,
                           public ExitGames::LoadBalancing::Listener
{
public:
    // Makes the SDK client for its listener; tests give a recording one.
    using SdkClientMaker =
        std::function<std::unique_ptr<ExitGames::LoadBalancing::Client>(ExitGames::LoadBalancing::Listener&)>;

    // Event codes and channels: the packet types.
    static constexpr uint8_t kReliableEvent = 0;
    static constexpr uint8_t kUnreliableEvent = 1;
    static constexpr uint8_t kPingEvent = 2;
    static constexpr uint8_t kDirectEvent = 4;
    static constexpr uint32_t kMessagesPerEvent = 255;
    static constexpr uint16_t kMessageCapacity = 0x7FFF;
    // The cloud application id when PIMLOX_PHOTON_APP_ID gives none (or no valid one).
    static constexpr const char* kZeroApplicationId = "00000000-0000-0000-0000-000000000000";

    explicit PhotonClient(SdkClientMaker maker = SdkClientMaker());
    ~PhotonClient() override;

    void init(const std::vector<std::string>& words) override;
    void service(float dt) override;
    void update(float dt) override;
    int32_t getPlayerCount() override;
    bool isInLobby() override;
    bool isInRoom() override;
    std::string getRoomName() override;
    void joinRoom(const std::string& name) override;
    void joinRandomRoom() override;
    void createRoom() override;
    void createNamedRoom(const std::string& name) override;
    void createPrivateRoom() override;
    void lockRoom() override;
    void send(std::vector<NetworkMessage*> messages, int32_t packetType) override;
    void sendMessages(std::vector<NetworkMessage*> messages) override;
    void queueDirectMessage(NetworkMessage* message) override;
    // Voice does not go over the cloud.
    void sendVoice(const uint8_t*, uint32_t) override {}
    std::vector<NetworkMessage*> takeReceivedMessages() override;
    float getRoundTripTime() override { return roundTripTime; }
    double getSynchronizedTime() override;
    void connect(const std::string& serverAddress, ConnectionOptions options) override;
    void disconnect() override;

    // The SDK client's state (0-19).
    int32_t getClientState() const;
    int32_t getConnectionState() const override { return getClientState(); }
    // The debug text of the SDK client's state; "Wat?" for a number it does not have.
    std::string getStatusText() const;
    static std::string getStatusText(int32_t state, const std::string& roomName);
    // The text of a Photon status or error code; "Error: " and the number for others.
    static std::string describeStatusCode(int32_t code);
    // PIMLOX_PHOTON_APP_ID when it is 8-4-4-4-12 hexadecimal digits, else kZeroApplicationId.
    static std::string applicationIdFromEnvironment();
    static bool isApplicationId(const std::string& text);

    // The manager whose state gates sending (not owned); null: the process's.
    void setManager(NetworkManager* owner) { manager = owner; }
    int32_t getRemotePing() const { return remotePing; }
    double getLastReceivedRemoteTime() const { return lastReceivedRemoteTime; }
    float getServerTimeDifference() const { return serverTimeDifference; }

    // The SDK's notifications, passed on to the listeners; custom events are handled here.
    void debugReturn(int32_t level, const std::wstring& text) override;
    void connectionErrorReturn(int32_t errorCode) override;
    void clientErrorReturn(int32_t errorCode) override;
    void warningReturn(int32_t warningCode) override;
    void serverErrorReturn(int32_t errorCode) override;
    void joinRoomEventAction(int32_t playerNumber, const std::vector<int32_t>& playerNumbers,
                             const ExitGames::LoadBalancing::Player& player) override;
    void leaveRoomEventAction(int32_t playerNumber) override;
    // content: the event's hashtable in its byte form, from the peer.
    void customEventAction(int32_t playerNumber, uint8_t eventCode,
                           const std::vector<uint8_t>& content) override;
    void connectReturn(int32_t errorCode, const std::wstring& errorText) override;
    void disconnectReturn() override;
    void createRoomReturn(int32_t localPlayerNumber,
                          const ExitGames::LoadBalancing::Properties& roomProperties,
                          const ExitGames::LoadBalancing::Properties& playerProperties, int32_t errorCode,
                          const std::wstring& errorText) override;
    void joinRoomReturn(int32_t localPlayerNumber, const ExitGames::LoadBalancing::Properties& roomProperties,
                        const ExitGames::LoadBalancing::Properties& playerProperties, int32_t errorCode,
                        const std::wstring& errorText) override;
    void joinRandomRoomReturn(int32_t localPlayerNumber,
                              const ExitGames::LoadBalancing::Properties& roomProperties,
                              const ExitGames::LoadBalancing::Properties& playerProperties, int32_t errorCode,
                              const std::wstring& errorText) override;
    void leaveRoomReturn(int32_t errorCode, const std::wstring& errorText) override;
    void joinLobbyReturn() override;
    void leaveLobbyReturn() override;

private:
    using MessageList = std::vector<std::unique_ptr<NetworkMessage>>;

    void makeRoom(const std::string& name, const char* invite);
    std::string generatedRoomName() const;
    // Decodes the batch's messages into target under the batch's time stamp; false (logged) when the
    // content is no hashtable or has no time stamp.
    bool unpack(const std::vector<uint8_t>& content, MessageList& target);
    void takeRoundTripSample(double stamp);
    int32_t managerState() const;

    std::unique_ptr<ExitGames::LoadBalancing::Client> loadBalancingClient;
    float roundTripTime = 0.0f;
    float serverTimeDifference = 0.0f;
    int32_t ping = 0;
    int32_t remotePing = 0;
    double localTime = 0.0;
    double lastReceivedRemoteTime = 0.0;
    float pingCountdown;
    MessageList receivedUnreliableMessages;
    MessageList receivedReliableMessages;
    int32_t queuedInputPackets = 0;
    int32_t queuedOutputPackets = 0;
    std::string statusText;
    MessageList outgoingDirectMessages;
    MessageList receivedDirectMessages;
    std::unique_ptr<PacketCounter> packetCounter;
    // Each sent message is written here, a buffer of kMessageCapacity kept for the client's life;
    // the batches sent and received are built in tables kept likewise.
    std::unique_ptr<NetworkBuffer> messageBuffer;
    ExitGames::Common::Hashtable sentBatch;
    ExitGames::Common::Hashtable receivedBatch;
    NetworkManager* manager = nullptr;
    StatsGroup* statsGroup = nullptr;
};

// The Photon client for the network manager (main registers it when PIMLOX_NET_BACKEND=photon).
std::unique_ptr<BaseNetClient> makePhotonClient();
