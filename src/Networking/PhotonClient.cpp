/*
 * Carries game messages between two players as custom events of a Photon room. Each batch is a
 * hashtable with the sender's time stamp under key 0 and one serialized message under each key
 * from 1 up. update drives the SDK client, while service refreshes the statistics, reports the
 * ping, sends queued direct messages and applies received ones. customEventAction sorts arriving
 * batches into lists by event code; the reliable and unreliable lists wait for
 * takeReceivedMessages, the direct one for service. Sending works only while the manager's state
 * is kRoomFull. Other SDK notifications go on to the registered listeners.
 */
#include "Networking/PhotonClient.h"

#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/PacketCounter.h"
#include "Networking/PhotonPayload.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include <cctype>
#include <cstdlib>

using ExitGames::Common::Hashtable;
namespace LoadBalancing = ExitGames::LoadBalancing;

namespace {

constexpr char kStatsGroup[] = "Network";
// Used for creating rooms, for random matching and for the throttle. remotePing and the clock
// estimate hold a single peer's values, so a larger room would mix several peers' reports in them.
constexpr int32_t kRoomPlayers = 2;
// While the room is not full and the debug throttle is on, the SDK is serviced this often.
constexpr float kThrottledServiceSeconds = 2.0f;
// A peer's reported ping above this is no ping.
constexpr int32_t kMaxRemotePingMs = 60000;

// Shared by every client, as the throttle's countdown is.
float throttleCountdown = 0.0f;

std::wstring widen(const std::string& text)
{
    // Each char becomes one wide character without any decoding, so only ASCII text is sure to
    // keep its meaning.
    return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        // Anything outside printable ASCII becomes one '?' per wide character, so the result
        // cannot be widened back to the original name.
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

float rollingAverage(float average, float sample)
{
    // Zero stands for "no average yet", so the first sample is taken whole instead of being
    // blended with the zero. Later samples are weighted: with a factor of 0.1, an average of 0.2
    // and a sample of 0.3 give 0.21.
    if (average == 0.0f) {
        return sample;
    }
    return average * (1.0f - NETWORK_ROLLING_AVERAGE_FACTOR) + sample * NETWORK_ROLLING_AVERAGE_FACTOR;
}

// Writes message to the log under heading (once, before the first one) when messages are logged;
// the frequent state messages stay out when they are to be ignored.
void logMessage(const NetworkMessage& message, const char* heading, bool& headed)
{
    if (!NETWORK_LOG_MESSAGES) {
        return;
    }
    const MessageType type = message.getType();
    if (NETWORK_LOG_IGNORE_STATE_PACKETS &&
        (type == MessageType::ServerStateUpdate || type == MessageType::StateUpdate ||
         type == MessageType::GameStateUpdate)) {
        return;
    }
    // headed belongs to the caller, so one heading covers all messages of a call, and a call whose
    // messages are all filtered out writes none.
    if (!headed) {
        Log::write(heading);
        headed = true;
    }
    Log::write(message.toString());
}

// Indexed by the SDK client's state number, so the order must stay that of the SDK's states.
// "Joined " ends in a space because getStatusText appends the room name to it.
const char* const kStateTexts[] = {"Uninitialized",
                                   "PeerCreated",
                                   "Connecting",
                                   "Connected",
                                   "Authenticated",
                                   "JoinedLobby",
                                   "DisconnectingFromMasterserver",
                                   "ConnectingToGameserver",
                                   "ConnectedToGameserver",
                                   "AuthenticatedOnGameServer",
                                   "Joining",
                                   "Joined ",
                                   "Leaving",
                                   "Left",
                                   "DisconnectingFromGameserver",
                                   "ConnectingToMasterserver",
                                   "ConnectedComingFromGameserver",
                                   "AuthenticatedComingFromGameserver",
                                   "Disconnecting",
                                   "Disconnected"};

struct StatusCodeText
{
    int32_t code;
    const char* text;
};

constexpr const char* kQueueFilling = "PhotonPeer outgoing queue is filling up. send more often.";
// describeStatusCode searches this from front to back by code, so gaps in the numbers are fine and
// the order does not matter as long as each code appears once.
constexpr StatusCodeText kStatusCodeTexts[] = {
    {1023, "the PhotonPeer encountered an exception while opening the incoming connection to the server. The "
           "server could be down / not running."},
    {1024, "the PhotonPeer is connected."},
    {1025, "the PhotonPeer just disconnected."},
    {1026, "the PhotonPeer encountered an exception and will disconnect, too."},
    {1027, kQueueFilling},
    {1029, kQueueFilling},
    {1030,
     "Sending command failed. Either not connected, or the requested channel is bigger than the number of "
     "initialized channels."},
    {1031, kQueueFilling},
    {1033, "PhotonPeer incoming reliable queue is filling up. Dispatch more often."},
    {1035, "PhotonPeer incoming unreliable queue is filling up. Dispatch more often."},
    {1037,
     "PhotonPeer sent queue is filling up. Check, why the server does not acknowldge your sent reliable "
     "commands."},
    {1039,
     "Exception, if a server cannot be connected. Most likely, the server is not responding. Ask user to try "
     "again later."},
    {1040, "Disconnection due to a timeout (client did no longer receive ACKs from server)."},
    {1041, "Disconnect by server due to timeout (received a disconnect command, cause server misses ACKs of "
           "client)."},
    {1042, "Disconnect by server due to concurrent user limit reached (received a disconnect command)."},
    {1043, "Disconnect by server due to server's logic (received a disconnect command)."},
    {1048, "The encryption-setup for secure communication finished successfully."},
    {1049, "The encryption-setup failed for some reason. Check debug logs."},
};

} // namespace

// The countdown starts at a full period, so the first ping report waits that long instead of going
// out at once.
PhotonClient::PhotonClient(SdkClientMaker maker)
    : BaseNetClient(0), pingCountdown(1.0f / NETWORK_PING_FREQUENCY),
      packetCounter(std::make_unique<PacketCounter>()),
      messageBuffer(std::make_unique<NetworkBuffer>(kMessageCapacity))
{
    if (maker) {
        // The members are all initialized before the constructor's body runs, so the SDK client
        // can be given this object as its listener here.
        loadBalancingClient = maker(*this);
    } else {
        loadBalancingClient = std::make_unique<LoadBalancing::Client>(
            *this, widen(applicationIdFromEnvironment()), L"1.0.1.0", L"pimlox", 0);
    }
    loadBalancingClient->setDebugOutputLevel(DEBUGGING_ENABLE_PHOTON_DEBUG_SPAM ? 3 : 2);
    // The current group takes ownership of each entry.
    Stats::getInstance().addGroup(kStatsGroup);
    // These must follow addGroup, which makes the group they join. They hold addresses of members,
    // so this object has to stay where it is while the group exists.
    new StatsPtrNumi("Ping", &ping);
    new StatsPtrNumi("Remote Ping", &remotePing);
    new StatsPtrNumi("Queued Input Packets", &queuedInputPackets);
    new StatsPtrNumi("Queued Output Packets", &queuedOutputPackets);
    new StatsPtrStr("Status", &statusText);
    new StatsPtrNumd("Local Time", &localTime);
    new StatsPtrNumd("Last Received Remote Time", &lastReceivedRemoteTime);
    new StatsPtrNumf("Server Time Difference", &serverTimeDifference);
    new StatsPtrNumf("Roundtrip time", &roundTripTime);
    // Kept so that the destructor can tell this client's group from one that a later client
    // registered under the same name.
    statsGroup = Stats::getInstance().getGroup(kStatsGroup);
}

PhotonClient::~PhotonClient()
{
    // The SDK client holds a reference to this listener. As the first declared member it would
    // otherwise be destroyed last, after the lists and buffers that a late notification would use.
    loadBalancingClient.reset();
    // The entries point into this client: the group goes with it unless a later client replaced it.
    Stats& stats = Stats::getInstance();
    if (stats.getGroup(kStatsGroup) == statsGroup) {
        stats.removeGroup(kStatsGroup);
    }
}

void PhotonClient::init(const std::vector<std::string>&) {}

int32_t PhotonClient::managerState() const
{
    // A manager given through setManager takes precedence; the process-wide one is looked up only
    // without it.
    return (manager != nullptr ? *manager : NetworkManager::getInstance()).getState();
}

void PhotonClient::service(float dt)
{
    // These figures are refreshed before the room check, so the statistics stay current while
    // connecting or disconnected too.
    queuedInputPackets = loadBalancingClient->getQueuedIncomingCommands();
    queuedOutputPackets = loadBalancingClient->getQueuedOutgoingCommands();
    ping = loadBalancingClient->getRoundTripTime();
    statusText = getStatusText();
    // Outside a room or lobby nothing below runs: the countdown stands still and direct messages
    // stay in their lists for a later call.
    if (!isInRoom()) {
        return;
    }
    pingCountdown -= dt;
    if (pingCountdown < 0.0f) {
        // The countdown restarts at a full period without carrying over the remainder, so one long
        // dt causes a single report, not several. At a frequency of 2, reports are at least about
        // 0.5 s apart.
        pingCountdown = 1.0f / NETWORK_PING_FREQUENCY;
        Hashtable report;
        // Key 0 is where customEventAction looks for the ping on the other side, which stores it
        // as remotePing.
        putIntValue(report, 0, loadBalancingClient->getRoundTripTime());
        // Sent unreliably, since a lost report is made good by the next one.
        loadBalancingClient->opRaiseEvent(false, report, kPingEvent, kPingEvent);
    }

    // The list is emptied into a local one first, so a message queued during the sending lands in
    // the member list and waits for the next call. The clear afterwards is needed because a
    // moved-from vector has no guaranteed content.
    MessageList outgoing = std::move(outgoingDirectMessages);
    outgoingDirectMessages.clear();
    std::vector<NetworkMessage*> sent;
    for (const std::unique_ptr<NetworkMessage>& message : outgoing) {
        sent.push_back(message.get());
    }
    // send only borrows the pointers and does nothing unless the manager's state is kRoomFull.
    // Sent or not, the messages are deleted with outgoing when service returns.
    send(sent, kDirectEvent);

    MessageList received = std::move(receivedDirectMessages);
    receivedDirectMessages.clear();
    std::vector<NetworkMessage*> applied;
    for (const std::unique_ptr<NetworkMessage>& message : received) {
        applied.push_back(message.get());
    }
    // received owns these messages until service returns, so a pointer to one that is kept beyond
    // that would dangle.
    applyMessages(applied, dt);

    packetCounter->update(dt);
}

void PhotonClient::update(float dt)
{
    if (DEBUGGING_SLOW_DOWN_NETWORK_WHEN_NOT_IN_GAME && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        // With fewer or more players than a full room the countdown runs, and the SDK is serviced
        // only when it reaches zero. With dt 0.5 it goes 2.0, 1.5, 1.0, 0.5, 0.0, so every fourth
        // update gets through.
        if (getPlayerCount() != kRoomPlayers) {
            throttleCountdown -= dt;
        } else {
            // A full room clears the countdown, so each update passes the check below.
            throttleCountdown = 0.0f;
        }
        if (throttleCountdown > 0.0f) {
            return;
        }
        throttleCountdown = kThrottledServiceSeconds;
    }
    loadBalancingClient->service(true);
}

int32_t PhotonClient::getClientState() const
{
    return loadBalancingClient->getState();
}

// Counts only in the joined state: in a lobby, or while joining or leaving, the result is 0 even
// if a room object exists.
int32_t PhotonClient::getPlayerCount()
{
    const LoadBalancing::Room* room = loadBalancingClient->getCurrentlyJoinedRoom();
    return getClientState() == LoadBalancing::kStateJoined && room != nullptr
               ? static_cast<int32_t>(room->players.size())
               : 0;
}

bool PhotonClient::isInLobby()
{
    return getClientState() == LoadBalancing::kStateJoinedLobby;
}

// A lobby counts as well, so this is wider than getPlayerCount's test, and true does not mean that
// there is a room or a second player.
bool PhotonClient::isInRoom()
{
    const int32_t state = getClientState();
    return state == LoadBalancing::kStateJoined || state == LoadBalancing::kStateJoinedLobby;
}

std::string PhotonClient::getRoomName()
{
    const LoadBalancing::Room* room = loadBalancingClient->getCurrentlyJoinedRoom();
    return room != nullptr ? narrow(room->name) : std::string();
}

void PhotonClient::joinRoom(const std::string& name)
{
    loadBalancingClient->opJoinRoom(widen(name));
}

void PhotonClient::joinRandomRoom()
{
    // Matches only rooms whose "invite" property is "n", which is what createRoom and
    // createNamedRoom set; private rooms carry "y" and are passed over.
    loadBalancingClient->opJoinRandomRoom({{"invite", "n"}}, kRoomPlayers);
}

std::string PhotonClient::generatedRoomName() const
{
    // The quotes are part of the name: peer id 7 gives Room "7". One peer id yields the same name
    // for public and private rooms.
    return "Room \"" + std::to_string(loadBalancingClient->getPeerId()) + "\"";
}

void PhotonClient::makeRoom(const std::string& name, const char* invite)
{
    // The last argument publishes "invite" to the lobby, which joinRandomRoom's filter depends on;
    // a property kept inside the room could not be matched.
    loadBalancingClient->opCreateRoom(widen(name), true, true, kRoomPlayers, {{"invite", invite}},
                                      {"invite"});
}

void PhotonClient::createRoom()
{
    makeRoom(generatedRoomName(), "n");
}

void PhotonClient::createNamedRoom(const std::string& name)
{
    makeRoom(name, "n");
}

void PhotonClient::createPrivateRoom()
{
    // The "y" only keeps the room out of random matching; joinRoom applies no such filter, so a
    // player who knows the name can still ask for it.
    makeRoom(generatedRoomName(), "y");
}

void PhotonClient::lockRoom()
{
    loadBalancingClient->setRoomOpen(false);
}

void PhotonClient::send(std::vector<NetworkMessage*> messages, int32_t packetType)
{
    // The pointers are borrowed throughout, so the caller still owns the messages whether or not
    // they were sent.
    if (managerState() != NetworkManager::kRoomFull || messages.empty()) {
        return;
    }
    // Everything but kUnreliableEvent goes reliably, direct messages included. The packet type
    // serves as both event code and channel.
    const bool reliable = packetType != kUnreliableEvent;
    const auto code = static_cast<uint8_t>(packetType);
    bool headed = false;
    Hashtable& batch = sentBatch;
    // One buffer for every message: the batch keeps a copy of each message's bytes.
    NetworkBuffer& buffer = *messageBuffer;
    // Zero means that no batch is open; otherwise this is the key for the next message.
    uint32_t key = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const NetworkMessage& message = *messages[i];
        logMessage(message, reliable ? "\n--> Sent reliably:" : "\n--> Sent unreliably:", headed);
        if (key == 0) {
            batch.clear();
            // The stamp is this side's clock at the moment the batch is opened, and it becomes the
            // time of every message in the batch on the receiving side.
            putDoubleValue(batch, 0, getLocalTime());
            key = 1;
        }
        packetCounter->count(message);
        buffer.clear();
        message.write(buffer);
        // A message that does not fit leaves key unchanged, so the next one takes its place and no
        // gap arises.
        if (buffer.hasFailed()) {
            Log::write("PhotonClient: " + message.toString() + " does not fit its buffer; not sent");
        } else {
            putBufferValue(batch, static_cast<uint8_t>(key), buffer);
            ++key;
        }
        // Keys run 1 to 255 without a gap: the receiver reads up to the first missing one.
        if (key > kMessagesPerEvent || i + 1 == messages.size()) {
            // A size of 1 means the table holds just the stamp because no message fitted, and then
            // no event is raised.
            if (batch.getSize() > 1) {
                loadBalancingClient->opRaiseEvent(reliable, batch, code, code);
            }
            // Makes the next message open a fresh batch with its own stamp. 600 messages that all
            // fit go out as events of 255, 255 and 90.
            key = 0;
        }
    }
}

void PhotonClient::sendMessages(std::vector<NetworkMessage*> messages)
{
    if (managerState() != NetworkManager::kRoomFull) {
        return;
    }
    std::vector<NetworkMessage*> reliable;
    std::vector<NetworkMessage*> unreliable;
    for (NetworkMessage* message : messages) {
        (message->isReliable() ? reliable : unreliable).push_back(message);
    }
    // Order is kept within each group but not between them: the unreliable messages go first,
    // whatever their place in the input.
    send(unreliable, kUnreliableEvent);
    send(reliable, kReliableEvent);
}

void PhotonClient::queueDirectMessage(NetworkMessage* message)
{
    // Takes ownership, so the message must come from new and the caller must not delete it. It
    // waits here until service sends the list.
    outgoingDirectMessages.emplace_back(message);
}

std::vector<NetworkMessage*> PhotonClient::takeReceivedMessages()
{
    std::vector<NetworkMessage*> taken;
    // With the room reserved, no push_back below has to allocate, so a released pointer cannot be
    // lost to a failed allocation.
    taken.reserve(receivedReliableMessages.size() + receivedUnreliableMessages.size());
    for (std::unique_ptr<NetworkMessage>& message : receivedReliableMessages) {
        // Ownership passes to the caller. Reliable messages come first regardless of arrival
        // order; direct ones are not included, as service applies them.
        taken.push_back(message.release());
    }
    for (std::unique_ptr<NetworkMessage>& message : receivedUnreliableMessages) {
        taken.push_back(message.release());
    }
    receivedReliableMessages.clear();
    receivedUnreliableMessages.clear();
    return taken;
}

double PhotonClient::getSynchronizedTime()
{
    // Estimates the other player's clock, since the difference is measured against the stamps of
    // that player's batches. Until the first sample it equals the local time.
    return getLocalTime() + double(serverTimeDifference);
}

void PhotonClient::connect(const std::string& serverAddress, ConnectionOptions)
{
    // Only with "best" does the argument count, and an empty one then falls back to the manager's
    // best region. Any other setting is used as the address itself and serverAddress is ignored.
    if (NETWORK_SERVER_ADDRESS == "best") {
        const std::string address =
            serverAddress.empty()
                ? (manager != nullptr ? *manager : NetworkManager::getInstance()).getBestRegion()
                : serverAddress;
        loadBalancingClient->connect(address);
        return;
    }
    loadBalancingClient->connect(NETWORK_SERVER_ADDRESS);
}

void PhotonClient::disconnect()
{
    loadBalancingClient->disconnect();
}

void PhotonClient::customEventAction(int32_t, uint8_t eventCode, const std::vector<uint8_t>& content)
{
    switch (eventCode) {
    case kReliableEvent:
        unpack(content, receivedReliableMessages);
        break;
    case kUnreliableEvent:
        // The simulated loss drops the whole batch before any message is made.
        if (NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE > randomFloat(0.0f, 1.0f)) {
            // Returning here skips the round-trip sample too, just as a batch lost on the way
            // would.
            return;
        }
        // Only unreliable batches give samples, because a reliable one may have been resent and
        // arrive much later than half a round trip after its stamp. unpack has to run first, as it
        // sets lastReceivedRemoteTime.
        if (unpack(content, receivedUnreliableMessages)) {
            takeRoundTripSample(lastReceivedRemoteTime);
        }
        break;
    case kPingEvent: {
        const std::optional<Hashtable> report = Hashtable::decode(content.data(), content.size());
        const std::optional<int32_t> value = report ? getIntValue(*report, 0) : std::nullopt;
        // A rejected report leaves the previous remotePing in place. The limits matter because the
        // value goes straight into the sum in takeRoundTripSample.
        if (!value || *value < 0 || *value > kMaxRemotePingMs) {
            Log::write("PhotonClient: a ping report without a ping in milliseconds under key 0; dropped");
            return;
        }
        remotePing = *value;
        break;
    }
    case kDirectEvent:
        unpack(content, receivedDirectMessages);
        break;
    default:
        break;
    }
}

bool PhotonClient::unpack(const std::vector<uint8_t>& content, MessageList& target)
{
    Hashtable& batch = receivedBatch;
    if (!batch.assign(content.data(), content.size())) {
        Log::write("PhotonClient: an event that is no hashtable; dropped");
        return false;
    }
    const std::optional<double> stamp = getDoubleValue(batch, 0);
    if (!stamp) {
        Log::write("PhotonClient: a batch without a time stamp under key 0; dropped");
        return false;
    }
    // Reached only once the content has decoded and carries a stamp, so a rejected batch changes
    // neither of these times.
    localTime = getLocalTime();
    lastReceivedRemoteTime = *stamp;
    bool headed = false;
    // key is wider than the byte it is cast to on purpose: a uint8_t would wrap from 255 to 0,
    // find the stamp there and never end the loop.
    for (uint32_t key = 1; key <= kMessagesPerEvent && batch.contains(static_cast<uint8_t>(key)); ++key) {
        const auto bytes = byteArrayValue(batch.getValue(static_cast<uint8_t>(key)));
        // An entry that is no byte array, or from which no message can be made, is skipped alone;
        // the rest of the batch is still read.
        if (!bytes) {
            continue;
        }
        NetworkBuffer buffer(bytes->data(), bytes->size(), false);
        std::unique_ptr<NetworkMessage> message = createMessage(buffer);
        if (message == nullptr) {
            continue;
        }
        // This is the sender's clock, not the local one, and it is the same for all messages of
        // the batch.
        message->setTime(*stamp);
        logMessage(*message, "\n-->Received:", headed);
        target.push_back(std::move(message));
    }
    // True means a valid stamp, not that a message was made, so a batch without usable messages
    // still serves as a timing sample.
    return true;
}

// For example, an own ping of 60 ms and a remote one of 40 ms give a sample of 0.1 s. A stamp of
// 50.0 then puts the sender's clock at 50.05 now, and with a local time of 48.05 the difference
// sample is 2.0 s. Until the peer's first report remotePing is 0 and only the own part counts.
void PhotonClient::takeRoundTripSample(double stamp)
{
    // Both players' round trips to the cloud make up the way from one to the other and back.
    const float sample = float(loadBalancingClient->getRoundTripTime() + remotePing) / 1000.0f;
    roundTripTime = rollingAverage(roundTripTime, sample);
    const double estimate = stamp + double(sample) / 2.0;
    // The subtraction is done in double and only the small result is narrowed, since a float would
    // lose the milliseconds of large clock values.
    serverTimeDifference = rollingAverage(serverTimeDifference, float(estimate - getLocalTime()));
}

std::string PhotonClient::getStatusText() const
{
    const LoadBalancing::Room* room = loadBalancingClient->getCurrentlyJoinedRoom();
    return getStatusText(getClientState(), room != nullptr ? narrow(room->name) : std::string());
}

std::string PhotonClient::getStatusText(int32_t state, const std::string& roomName)
{
    // The check guards the array access below, as the number may come from any caller.
    if (state < 0 || state >= static_cast<int32_t>(std::size(kStateTexts))) {
        return "Wat?";
    }
    std::string text = kStateTexts[state];
    if (state == LoadBalancing::kStateJoined) {
        text += roomName;
    }
    return text;
}

std::string PhotonClient::describeStatusCode(int32_t code)
{
    for (const StatusCodeText& entry : kStatusCodeTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Codes missing from the table end up here: 1028 gives "Error: 1028".
    return "Error: " + std::to_string(code);
}

bool PhotonClient::isApplicationId(const std::string& text)
{
    // Five groups of digits with a dash between them make 36 characters: 32 digits and 4 dashes.
    // Letters may be in either case.
    constexpr size_t kGroups[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    for (size_t group = 0; group < std::size(kGroups); ++group) {
        if (group > 0) {
            if (at >= text.size() || text[at] != '-') {
                return false;
            }
            ++at;
        }
        for (size_t i = 0; i < kGroups[group]; ++i, ++at) {
            // The length is tested before each access. The cast is needed because isxdigit is
            // undefined for the negative values a plain char can have.
            if (at >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at]))) {
                return false;
            }
        }
    }
    // Rejects text that goes on after a well-formed id, such as a trailing space.
    return at == text.size();
}

std::string PhotonClient::applicationIdFromEnvironment()
{
    const char* text = std::getenv("PIMLOX_PHOTON_APP_ID");
    // An unset or empty variable falls back silently; only a malformed value is logged.
    if (text == nullptr || *text == '\0') {
        return kZeroApplicationId;
    }
    if (!isApplicationId(text)) {
        Log::write("PhotonClient: PIMLOX_PHOTON_APP_ID is no 8-4-4-4-12 hexadecimal id; the zero id is used");
        return kZeroApplicationId;
    }
    return text;
}

// ---- The SDK's notifications, passed on ----

void PhotonClient::debugReturn(int32_t level, const std::wstring& text)
{
    // Walks a copy of the list, so listeners may register or remove themselves inside a callback
    // without invalidating the loop. The other notifications below do the same.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onDebugText(level, text);
    }
}

void PhotonClient::connectionErrorReturn(int32_t errorCode)
{
    // A waiting PhotonNetworkManagerTask fails on this and removes itself from the list during the
    // walk.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onConnectionError(errorCode);
    }
}

void PhotonClient::clientErrorReturn(int32_t errorCode)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onClientError(errorCode);
    }
}

void PhotonClient::warningReturn(int32_t warningCode)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onWarning(warningCode);
    }
}

void PhotonClient::serverErrorReturn(int32_t errorCode)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onServerError(errorCode);
    }
}

void PhotonClient::joinRoomEventAction(int32_t playerNumber, const std::vector<int32_t>& playerNumbers,
                                       const LoadBalancing::Player& player)
{
    // Listeners receive the player as this record and so need not know the SDK's type.
    const NetworkPlayerRecord record{player.number, player.name};
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onPlayerJoined(playerNumber, playerNumbers, record);
    }
}

void PhotonClient::leaveRoomEventAction(int32_t playerNumber)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onPlayerLeft(playerNumber);
    }
}

void PhotonClient::connectReturn(int32_t errorCode, const std::wstring& errorText)
{
    // The inherited notify methods do the passing on here and in three of the notifications below;
    // the others walk the listeners themselves.
    notifyConnectResult(errorCode, errorText);
}

void PhotonClient::disconnectReturn()
{
    notifyDisconnected();
}

void PhotonClient::createRoomReturn(int32_t localPlayerNumber,
                                    const LoadBalancing::Properties& roomProperties,
                                    const LoadBalancing::Properties& playerProperties, int32_t errorCode,
                                    const std::wstring& errorText)
{
    notifyCreateRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorText);
}

void PhotonClient::joinRoomReturn(int32_t localPlayerNumber, const LoadBalancing::Properties& roomProperties,
                                  const LoadBalancing::Properties& playerProperties, int32_t errorCode,
                                  const std::wstring& errorText)
{
    // Success and failure both come this way, and listeners tell them apart by errorCode.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onJoinRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorText);
    }
}

void PhotonClient::joinRandomRoomReturn(int32_t localPlayerNumber,
                                        const LoadBalancing::Properties& roomProperties,
                                        const LoadBalancing::Properties& playerProperties, int32_t errorCode,
                                        const std::wstring& errorText)
{
    notifyJoinRandomRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorText);
}

void PhotonClient::leaveRoomReturn(int32_t errorCode, const std::wstring& errorText)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onLeaveRoomResult(errorCode, errorText);
    }
}

void PhotonClient::joinLobbyReturn()
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onLobbyJoined();
    }
}

void PhotonClient::leaveLobbyReturn()
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onLobbyLeft();
    }
}

std::unique_ptr<BaseNetClient> makePhotonClient()
{
    // Built without a maker, so the constructor creates the real SDK client and reads the
    // application id from the environment at this point.
    return std::make_unique<PhotonClient>();
}
