/*
 * Turns requests to match, host or join into a queue of tasks run against one net client, and
 * moves a connection state along as they finish. On the first update pass of a frame the client is
 * serviced, the front task runs, and then the state machine steps. Failing tasks and client
 * callbacks both raise the shared error; the step may use it up for a retry or a fallback, and
 * only an error still standing afterwards makes the state kFailed. Received messages pass through
 * optional hold queues on their way to the caller, while sending and clock calls go straight to
 * the client.
 */
#include "Networking/NetworkManager.h"

#include "Networking/BaseNetClient.h"
#include "Networking/LobbyJoinRequests.h"
#include "Networking/MultiplayerSetupState.h"
#include "Networking/NetworkMessage.h"
#include "Networking/NetworkTasks.h"
#include "Networking/NullNetClient.h"
#include "Networking/PingTask.h"
#include "Networking/VoiceServices.h"

#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kOtherPlayerLeft = 1;
constexpr int32_t kCheatsDetected = 5;
constexpr int32_t kBackEndError = 6;
constexpr int32_t kNoRandomRoomFound = 32760;
constexpr int32_t kSteamClient = 1;
constexpr int32_t kRoomPlayers = 2;
constexpr int32_t kInvitationStartKind = 6;

NetClientMaker clientMaker = nullptr;

// The starting value of dataModified, so that update and hostRoom can call it without testing for
// an empty one.
bool noDataModified()
{
    return false;
}

std::unique_ptr<BaseNetClient> makeClient()
{
    if (clientMaker != nullptr) {
        // A maker may return null; the fallback then still gives the constructor a client to
        // register with.
        if (std::unique_ptr<BaseNetClient> made = clientMaker()) {
            return made;
        }
    }
    return std::make_unique<NullNetClient>();
}

// The peer's clock at the start of this machine's frame: a message's age counts to the frame that
// applies it.
double synchronizedFrameTime()
{
    return NetworkManager::getInstance().getSynchronizedFrameTime();
}

double monotonicSeconds()
{
    // A steady clock, so that setting the system time neither stretches nor cuts short a hold.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A test variable's seconds from 0 to 30 that the peer's messages of a kind are held, logged with
// what is held; anything else holds nothing.
double holdFromEnvironment(const char* variable, const char* held)
{
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') {
        return 0.0;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Refuses text with no number, trailing characters as in "5s", and values out of range. The
    // range test is negated because a NaN, which strtod can return, fails both comparisons.
    if (end == text || *end != '\0' || !(seconds >= 0.0 && seconds <= 30.0)) {
        Log::write(std::string(variable) + " \"" + text +
                   "\" is not a number of seconds from 0 to 30; nothing is held");
        return 0.0;
    }
    Log::write(std::string("The peer's ") + held + " are held " + std::to_string(seconds) + " s");
    return seconds;
}

// The reliable game messages a burst hold keeps back: all but the loading and lobby hand-shakes,
// which only start or end play.
bool isHeldInBursts(const NetworkMessage& message)
{
    const MessageType type = message.getType();
    return message.isReliable() && type != MessageType::FinishedLoading &&
           type != MessageType::FinishedLoadingAcknowledged && type != MessageType::HostReady &&
           type != MessageType::ClientReady && type != MessageType::StartMessage;
}

} // namespace

void setNetClientMaker(NetClientMaker maker)
{
    // Read only while a manager is being built by its default constructor; a maker set later does
    // not replace an existing client.
    clientMaker = maker;
}

NetworkManager::NetworkManager() : NetworkManager(makeClient()) {}

NetworkManager::NetworkManager(std::unique_ptr<BaseNetClient> client)
    : client(std::move(client)), dataModified(noDataModified),
      chunkConfirmationHold(holdFromEnvironment("PIMLOX_NET_HOLD_CHUNK_LOADED", "chunk confirmations")),
      reliableBurstHold(holdFromEnvironment("PIMLOX_NET_HOLD_RELIABLE", "reliable messages"))
{
    // The parameter of the same name has been moved from, hence this->.
    this->client->addListener(this);
}

NetworkManager::~NetworkManager()
{
    // Tasks were given a raw pointer to the client, so they go while it still exists.
    clearTasks();
    client->removeListener(this);
    // Messages still held were never handed to a caller, so they are freed here.
    for (const auto& [due, message] : heldChunkConfirmations) {
        delete message;
    }
    for (NetworkMessage* message : reliableBurst) {
        delete message;
    }
}

void NetworkManager::init(const std::vector<std::string>& words)
{
    client->init(words);
}

MessageList NetworkManager::takeReceivedMessages()
{
    MessageList received = client->takeReceivedMessages();
    // With no hold set, the client's list is handed on untouched.
    if (chunkConfirmationHold <= 0.0 && heldChunkConfirmations.empty() && reliableBurstHold <= 0.0) {
        return received;
    }
    const double now = monotonicSeconds();
    MessageList passed;
    passed.reserve(received.size());
    for (NetworkMessage* message : received) {
        if (message != nullptr && message->getType() == MessageType::ChunkLoaded && chunkConfirmationHold > 0.0) {
            // Each entry adds the same hold to a clock that never runs back, so due times stand in
            // rising order and the release loop below can stop at the first that is not due.
            heldChunkConfirmations.emplace_back(now + chunkConfirmationHold, message);
        } else if (message != nullptr && reliableBurstHold > 0.0 && isHeldInBursts(*message)) {
            // Only the first message of a burst sets the due time. With a hold of 2 s, messages at
            // 10.0 and 11.5 are both released by the first call at or after 12.0.
            if (reliableBurst.empty()) {
                reliableBurstDue = now + reliableBurstHold;
            }
            reliableBurst.push_back(message);
        } else {
            passed.push_back(message);
        }
    }
    // Release follows the sorting loop, so a reliable message received by the very call that finds
    // the burst due still joins it. The pointers move into the returned list, and the queues then
    // forget them.
    auto due = heldChunkConfirmations.begin();
    while (due != heldChunkConfirmations.end() && due->first <= now) {
        passed.push_back(due->second);
        ++due;
    }
    heldChunkConfirmations.erase(heldChunkConfirmations.begin(), due);
    // The burst comes whole and in its order, as a link's resends hand on what a loss held up.
    if (!reliableBurst.empty() && reliableBurstDue <= now) {
        passed.insert(passed.end(), reliableBurst.begin(), reliableBurst.end());
        reliableBurst.clear();
    }
    return passed;
}

void NetworkManager::sendMessages(const MessageList& messages)
{
    client->sendMessages(messages);
}

void NetworkManager::queueDirectMessage(NetworkMessage* message)
{
    client->queueDirectMessage(message);
}

void NetworkManager::sendVoice(const uint8_t* bytes, uint32_t size)
{
    client->sendVoice(bytes, size);
}

float NetworkManager::getRoundTripTime()
{
    return client->getRoundTripTime();
}

double NetworkManager::getSynchronizedFrameTime()
{
    return client->getSynchronizedFrameTime();
}

double NetworkManager::getSynchronizedTime()
{
    return client->getSynchronizedTime();
}

void NetworkManager::addClientListener()
{
    client->addListener(this);
}

void NetworkManager::removeClientListener()
{
    client->removeListener(this);
}

void NetworkManager::update(bool secondPass, float dt)
{
    // Checked only while online play is under way, on both passes. An error raised on the second
    // pass waits for the next first pass, which alone can set kFailed.
    if (state != kIdle && state != kFailed) {
        if (dataModified()) {
            raiseError(kCheatsDetected, 0);
        }
        if (DEBUGGING_NO_STEAM_BUILD && client->getClientType() == kSteamClient) {
            raiseError(kCheatsDetected, 0);
        }
    }
    // The first pass comes at the start of the frame, before its step.
    if (!secondPass) {
        client->beginFrame();
    }
    client->update(dt);
    // The second pass only updates the client, so tasks and the state machine advance once per
    // frame.
    if (secondPass) {
        return;
    }
    client->service(dt);
    runTasks(dt);
    stepStateMachine();
    // Has to come after the step: a random join without a match and a failed named room both clear
    // the error there and carry on.
    if (error.getCode() != 0) {
        state = kFailed;
    }
}

void NetworkManager::stepStateMachine()
{
    // An empty queue alone does not mean success, since a failing task also empties it; the error
    // code tells the two apart.
    const bool settled = tasks.empty() && error.getCode() == 0;
    switch (state) {
    case kRoomFull:
        if (client->getPlayerCount() != kRoomPlayers) {
            raiseError(kOtherPlayerLeft, 0);
        }
        break;
    case kJoiningRandomRoom:
        // No open room is not a failure for a quick match: this machine hosts one instead and
        // becomes the host. The same number can also come through a client callback with tasks
        // still queued, so the queue is cleared before the hosting task goes in.
        if (error.getCode() == kBackEndError && error.getSubCode() == kNoRandomRoomFound) {
            clearError();
            clearTasks();
            queue(new HostRoomTask(client.get(), false, std::string()));
            state = kCreatingRoomAfterNoMatch;
        } else if (settled) {
            state = kWaitingForPlayer;
            // The flag set on leaving a hosting or joining state is what MultiplayerSetupState
            // later reads as this machine's role.
            guestFlag = 1;
        }
        break;
    case kCreatingRoomAfterNoMatch:
    case kCreatingInviteRoom:
        if (settled) {
            state = kWaitingForPlayer;
            guestFlag = 0;
        }
        break;
    case kWaitingForPlayer:
        // Joiners by random match or invitation come through here as well as hosts, so in those
        // cases both machines call lockRoom.
        if (client->getPlayerCount() == kRoomPlayers) {
            client->lockRoom();
            state = kRoomFull;
            if (!VOICECHAT_DISABLED) {
                getVoiceServices().startVoiceChat();
            }
        }
        break;
    case kJoiningInvitedRoom:
        if (settled) {
            guestFlag = 1;
            state = kWaitingForPlayer;
        }
        break;
    case kCreatingNamedRoom:
        retryOrEnter(&NetworkManager::hostRoomByName, kWaitingForPlayer, 0);
        break;
    case kJoiningNamedRoom:
        // A guest by name goes straight to kRoomFull, where the next step already requires two
        // players; a host by name waits for one first.
        retryOrEnter(&NetworkManager::joinRoomByName, kRoomFull, 1);
        break;
    default:
        break;
    }
}

void NetworkManager::retryOrEnter(void (NetworkManager::*entry)(const std::string&), int32_t reached,
                                  int32_t role)
{
    if (error.getCode() != 0) {
        // The entry method goes through begin and fills the queue again, so attempts repeat
        // without a limit. Clearing the error here also keeps update from setting kFailed.
        clearError();
        (this->*entry)(NETWORK_ROOM_NAME);
    } else if (tasks.empty()) {
        state = reached;
        guestFlag = role;
    }
}

void NetworkManager::runTasks(float dt)
{
    if (tasks.empty()) {
        return;
    }
    NetworkManagerTask* front = tasks.front();
    // Starting takes a frame of its own, with the first update on the next: three tasks that each
    // finish on their first update take six frames.
    if (!front->isStarted()) {
        front->start();
        return;
    }
    front->update(dt);
    if (front->isDone()) {
        tasks.pop_front();
        delete front;
    } else if (front->hasFailed()) {
        // Copied, because clearTasks deletes the task that holds it. The tasks behind it are
        // dropped too, as they build on its success.
        const NetworkError failure = front->getError();
        raiseError(failure.getCode(), failure.getSubCode());
        clearTasks();
    }
}

void NetworkManager::clearTasks()
{
    // The queue owns its tasks through raw pointers, so whatever takes one out must delete it,
    // here as in runTasks.
    while (!tasks.empty()) {
        NetworkManagerTask* front = tasks.front();
        tasks.pop_front();
        delete front;
    }
}

void NetworkManager::begin(int32_t entered)
{
    // A leftover error would be taken by the next step for a failure of the new attempt. Callers
    // queue their tasks after begin, since it empties the queue.
    clearError();
    state = entered;
    if (!VOICECHAT_DISABLED) {
        getVoiceServices().createVoiceChatManager();
    }
    clearTasks();
}

void NetworkManager::queueRegionMeasurement()
{
    // Once a region is known both tasks are left out. Rooms by name never measure one.
    if (bestRegion.empty()) {
        queue(new DisconnectTask(client.get()));
        queue(new PingTask(client.get(), *this));
    }
}

void NetworkManager::queueConnection()
{
    // Dropping the old connection first lets a repeated attempt start afresh.
    queue(new DisconnectTask(client.get()));
    queue(new ConnectTask(client.get(), std::string()));
}

void NetworkManager::quickMatch()
{
    begin(kJoiningRandomRoom);
    queueRegionMeasurement();
    queueConnection();
    // Runs last: with no region known the queue holds disconnect, ping, disconnect, connect and
    // join; with one known, only the last three.
    queue(new JoinRandomRoomTask(client.get()));
}

void NetworkManager::hostRoom()
{
    // The raised error replaces any pending one.
    if (dataModified()) {
        raiseError(kCheatsDetected, 0);
        return;
    }
    begin(kCreatingInviteRoom);
    queueRegionMeasurement();
    queueConnection();
    queue(new HostRoomTask(client.get(), true, std::string()));
    // Starts only once the room task is done, and a failed room drops it. The state reaches
    // kWaitingForPlayer after this task too, since that needs an empty queue.
    queue(new SteamSendInviteTask(client.get()));
}

void NetworkManager::hostRoomByName(const std::string& name)
{
    begin(kCreatingNamedRoom);
    queueConnection();
    queue(new HostRoomTask(client.get(), false, name));
}

void NetworkManager::joinRoomByName(const std::string& name)
{
    begin(kJoiningNamedRoom);
    queueConnection();
    queue(new JoinRoomTask(client.get(), name));
}

void NetworkManager::disconnect()
{
    clearError();
    state = kIdle;
    if (!VOICECHAT_DISABLED) {
        getVoiceServices().stopVoiceChat();
    }
    // Queued rather than done at once, so the link ends in a later update; runTasks works in kIdle
    // as well.
    queue(new DisconnectTask(client.get()));
}

void NetworkManager::handleLobbyJoinRequest()
{
    if (client->getClientType() != kSteamClient) {
        return;
    }
    // The lobby interface is separate from BaseNetClient, so a client that does not implement it
    // gives null and the request is left alone.
    auto* lobbies = dynamic_cast<LobbyJoinRequests*>(client.get());
    if (lobbies == nullptr || !lobbies->hasPendingLobbyJoinRequest()) {
        return;
    }
    StateManager::getInstance().startGame(0, LEVEL_PLAYGROUND, kInvitationStartKind, false);
    state = kJoiningInvitedRoom;
    clearTasks();
    // Called directly, not as a task, because the lobby is joined in the next statement. With the
    // queue empty, the next step moves on to kWaitingForPlayer unless an error stands.
    client->disconnect();
    lobbies->joinRequestedLobby();

    InputManager& input = InputManager::getInstance();
    for (int32_t player = 0; player < 3; ++player) {
        input.resetPlayer(player);
    }
    // Each pad goes to all three players as a separate Joystick, so four slots would make twelve.
    // The keyboard layouts below go to the first two players only.
    for (int32_t pad = 0; pad < GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS; ++pad) {
        for (int32_t player = 0; player < 3; ++player) {
            input.addDevice(player, std::make_shared<Joystick>(pad, 0));
        }
    }
    for (int32_t player = 0; player < 2; ++player) {
        for (int32_t layout : {0, 1, 3}) {
            input.addDevice(player, std::make_shared<Keyboard>(layout));
        }
    }
}

void NetworkManager::onConnectionError(int32_t errorCode)
{
    // The client's number travels as the sub-code, where NetworkError looks for a text of its own:
    // 32765 finds "PhotonError_GameFull", and an unlisted number falls back to the generic text of
    // code 6.
    raiseError(kBackEndError, errorCode);
}

void NetworkManager::onClientError(int32_t errorCode)
{
    raiseError(kBackEndError, errorCode);
}

void NetworkManager::onServerError(int32_t errorCode)
{
    raiseError(kBackEndError, errorCode);
}

std::unique_ptr<State> NetworkManager::createMultiplayerSetupState()
{
    // The state keeps a reference to this manager, which therefore has to outlive it.
    return std::make_unique<MultiplayerSetupState>(*this);
}

void registerNetworkManager()
{
    setNetworkServices(&NetworkManager::getInstance());
    NetworkMessage::setClockSource(&synchronizedFrameTime);
}
