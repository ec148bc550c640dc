#pragma once

#include "Networking/NetworkError.h"
#include "Networking/OptionalNetworkListener.h"

#include "Application/NetworkServices.h"

#include "Foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BaseNetClient;
class NetworkManagerTask;
class NetworkMessage;

// Makes the network client the manager owns; main registers the platform's. Without one the manager
// uses a client that reaches no one: its connect reports error 1.
using NetClientMaker = std::unique_ptr<BaseNetClient> (*)();
void setNetClientMaker(NetClientMaker maker);

// The single owner of online play: the play mode, this machine's role in a room (it made the room,
// or joined it as the guest), the connection state machine, the pending error, the queue of network
// tasks and the client. Local play is the authority and sends nothing. It listens to its client for
// the errors the client reports. Main thread only.
class NetworkManager final : public Singleton<NetworkManager>, public OptionalNetworkListener, public NetworkServices
{
public:
    // Connection states.
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kRoomFull = 1;
    static constexpr int32_t kJoiningRandomRoom = 2;
    static constexpr int32_t kCreatingRoomAfterNoMatch = 3;
    static constexpr int32_t kWaitingForPlayer = 4;
    static constexpr int32_t kCreatingInviteRoom = 5;
    static constexpr int32_t kJoiningInvitedRoom = 6;
    static constexpr int32_t kFailed = 7;
    static constexpr int32_t kCreatingNamedRoom = 8;
    static constexpr int32_t kJoiningNamedRoom = 9;

    // With the registered maker's client.
    NetworkManager();
    explicit NetworkManager(std::unique_ptr<BaseNetClient> client);
    ~NetworkManager() override;

    void setMode(int32_t mode) override { this->mode = mode; }
    int32_t getMode() const override { return mode; }
    int32_t getGuestFlag() const override { return guestFlag; }
    int32_t getState() const override { return state; }
    bool isAuthority() const override { return mode == 0 || guestFlag == 0; }
    bool isGuest() const override { return guestFlag != 0; }
    void getLastError(NetworkError& out) const { out = error; }
    void clearError() override { error = NetworkError(); }
    void raiseError(int32_t code, int32_t subCode) { error = NetworkError(code, subCode); }
    int32_t getLastErrorCode() const override { return error.getCode(); }
    std::wstring getLastErrorText() const override { return error.getText(); }
    void setBestRegion(const std::string& region) { bestRegion = region; }
    std::string getBestRegion() const { return bestRegion; }

    // Forwarders to the client.
    void init(const std::vector<std::string>& words) override;
    // The managers' start-up hook stays callable beside the command-line set-up.
    using Singleton<NetworkManager>::init;
    // What the peer sent since the last call, in order; a held chunk confirmation comes once its time
    // is up, after the messages of that call.
    MessageList takeReceivedMessages() override;
    void sendMessages(const MessageList& messages) override;
    // The client owns the message from here.
    void queueDirectMessage(NetworkMessage* message) override;

    // The in-game state's message lists: applied in order on this machine, then deleted here, the
    // library that made them.
    void applyMessages(const MessageList& messages, float dt) override;
    void deleteMessages(MessageList& messages) override;
    NetworkMessage* makeGameStateMessage(int32_t phase, int32_t collected, int32_t encountered) override;
    NetworkMessage* makeLoadingCompleteMessage() override;
    NetworkMessage* makeRespawnPacket(const Vector2& first, const Vector2& second, int32_t firstId,
                                      int32_t secondId, int32_t hostCharacter, bool keepCamera) override;
    void sendVoice(const uint8_t* bytes, uint32_t size);
    float getRoundTripTime() override;
    double getSynchronizedTime();
    // getSynchronizedTime at the start of the frame (BaseNetClient::getFrameTime).
    double getSynchronizedFrameTime();
    void addClientListener();
    void removeClientListener();

    // The first pass (secondPass false) reads, sends, runs the tasks and steps the state machine;
    // the second only reads what the peer sent.
    void update(bool secondPass, float dt);
    void update(int32_t flag, double frameTime) override { update(flag != 0, static_cast<float>(frameTime)); }

    // Entry points; progress shows in getState and getLastError.
    void quickMatch();
    void hostRoom();
    void disconnect();
    void hostRoomByName(const std::string& name) override;
    void joinRoomByName(const std::string& name) override;
    void handleLobbyJoinRequest() override;

    // Starts the front task, or steps a started one and removes it when done; a failure becomes the
    // manager's error and empties the queue.
    void runTasks(float dt);
    void clearTasks();
    size_t getTaskCount() const { return tasks.size(); }
    const NetworkManagerTask* getFrontTask() const { return tasks.empty() ? nullptr : tasks.front(); }
    BaseNetClient& getClient() { return *client; }

    // Where the manager learns whether the game's data files were found modified (which ends online
    // play with error 5): main sets the data-file integrity check; until a check is set (a manager a
    // test builds), nothing reports them modified.
    using DataModifiedCheck = bool (*)();
    void setDataModifiedCheck(DataModifiedCheck check) { dataModified = check; }

    void onConnectionError(int32_t errorCode) override;
    void onClientError(int32_t errorCode) override;
    void onServerError(int32_t errorCode) override;

    void startUp() override {}
    // The online set-up state over this manager.
    std::unique_ptr<State> createMultiplayerSetupState() override;

private:
    // Step 6 of the first pass.
    void stepStateMachine();
    // The start of a search, host or join: no error, the entered state, a fresh voice chat manager
    // (unless voice chat is disabled), an empty queue.
    void begin(int32_t entered);
    // States 8 and 9: a pending error restarts the entry point with the room name, an empty queue
    // reaches the given state and role.
    void retryOrEnter(void (NetworkManager::*entry)(const std::string&), int32_t reached, int32_t role);
    void queueRegionMeasurement();
    void queueConnection();
    void queue(NetworkManagerTask* task) { tasks.push_back(task); }

    std::unique_ptr<BaseNetClient> client;
    int32_t mode = 0;
    int32_t guestFlag = 0;
    int32_t state = kIdle;
    NetworkError error;
    std::deque<NetworkManagerTask*> tasks;
    std::string bestRegion;
    DataModifiedCheck dataModified;
    // A test run may hold the peer's chunk confirmations back for a while (PIMLOX_NET_HOLD_CHUNK_LOADED,
    // seconds), so the two machines' chunk announcements cross in the order a slow link gives them.
    // Each held message with the monotonic time it is handed on; owned.
    double chunkConfirmationHold = 0.0;
    std::vector<std::pair<double, NetworkMessage*>> heldChunkConfirmations;
    // A test run may also hold the peer's reliable game messages (PIMLOX_NET_HOLD_RELIABLE, seconds)
    // and hand them on together, in order, that long after the first of them came, as a lossy link
    // hands them on in bursts. The held messages, owned, and when they are handed on.
    double reliableBurstHold = 0.0;
    std::vector<NetworkMessage*> reliableBurst;
    double reliableBurstDue = 0.0;
};

// Registers the manager with the application's network services and makes its synchronised time
// the clock of message ages.
void registerNetworkManager();
