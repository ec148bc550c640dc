/*
 * Turns Steam lobbies into rooms for the network layer and moves game messages, pings and voice
 * through the current SteamLobby. A join runs in stages: a lobby search or an accepted invitation
 * gives an id, joinLobby starts the entry, and Steam's later answer reaches listeners through
 * reportLobbyEntered, with pendingJoin remembering which kind of result to give. While a lobby
 * exists, update reads packets into one queue per kind, service sends pings and exchanges direct
 * messages, and takeReceivedMessages hands the rest to the caller. Ping answers feed the round
 * trip and the clock difference that getSynchronizedTime adds to the local clock.
 */
#include "Networking/Steam/SteamNetClient.h"

#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/PacketCounter.h"
#include "Networking/Steam/SteamLobby.h"
#include "Networking/VoiceChatManager.h"
#include "Networking/VoiceServices.h"

#include "Foundation/Constants.h"
#include "Foundation/GameAssert.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr char kStatsGroup[] = "Network";
constexpr char kConnectLobby[] = "+connect_lobby";
constexpr int32_t kSteamClient = 1;
// This client and one peer. The clock estimate leans on this: its samples are kept in one list
// with no note of who answered.
constexpr int kRoomMembers = 2;

// These values go out as the packet's type byte, and SteamLobby picks channel and reliability by
// the same numbers, so both ends and the lobby must agree on them.
constexpr int32_t kReliablePacket = 0;
constexpr int32_t kUnreliablePacket = 1;
constexpr int32_t kPingPacket = 2;
constexpr int32_t kPingAnswerPacket = 3;
constexpr int32_t kDirectPacket = 4;
constexpr int32_t kVoicePacket = 5;

// The leading decimal digits of a word as an unsigned 64-bit number; 0 without digits. Digits beyond
// the range wrap as an unsigned reading does.
uint64_t leadingNumber(const std::string& word)
{
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

// The rolling average: the first sample as it is, later ones weighted by the factor.
float rollingAverage(float average, float sample)
{
    // Zero stands for "no sample yet". With a factor of 0.1, for example, an average of 0.100 and
    // a sample of 0.200 would give 0.090 + 0.020 = 0.110.
    if (average == 0.0f) {
        return sample;
    }
    return average * (1.0f - NETWORK_ROLLING_AVERAGE_FACTOR) + sample * NETWORK_ROLLING_AVERAGE_FACTOR;
}

} // namespace

SteamNetClient::SteamCallbacks::SteamCallbacks(SteamNetClient& owner)
    : lobbyJoinRequested(this, &SteamCallbacks::OnGameLobbyJoinRequested), owner(owner)
{
}

void SteamNetClient::SteamCallbacks::SearchForLobby()
{
    // OnLobbyMatchList tells the two kinds of search apart by this name alone, so one left from an
    // earlier named search would turn this into a named search again.
    searchedName.clear();
    lobbyMatchList.Set(SteamMatchmaking()->RequestLobbyList(), this, &SteamCallbacks::OnLobbyMatchList);
}

void SteamNetClient::SteamCallbacks::SearchForNamedLobby(const std::string& name)
{
    searchedName = name;
    lobbyMatchList.Set(SteamMatchmaking()->RequestLobbyList(), this, &SteamCallbacks::OnLobbyMatchList);
}

void SteamNetClient::SteamCallbacks::OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* param)
{
    // The id is only noted here; the join starts when joinRequestedLobby is called, so the game
    // chooses the moment. A later invitation replaces an earlier one.
    requestedLobbyID = param->m_steamIDLobby;
}

// A failed list is the network's answer: it finds no lobby.
void SteamNetClient::SteamCallbacks::OnLobbyMatchList(LobbyMatchList_t* result, bool IOFailure)
{
    // On an input/output failure the result is not read at all, and both kinds of search then take
    // their "none found" path.
    const uint32_t count = IOFailure ? 0 : result->m_nLobbiesMatching;
    if (!searchedName.empty()) {
        CSteamID found;
        // The loop ends at the first match, so of several lobbies with the same name the one
        // listed first wins. Without a match the id stays CSteamID(), which onNamedLobbyFound
        // reports as a missing room.
        for (uint32_t index = 0; index < count && found == CSteamID(); ++index) {
            CSteamID lobbyID = SteamMatchmaking()->GetLobbyByIndex(int(index));
            if (lobbyID != CSteamID() && searchedName == SteamMatchmaking()->GetLobbyData(lobbyID, "name")) {
                found = lobbyID;
            }
        }
        owner.onNamedLobbyFound(found);
        return;
    }
    if (count == 0) {
        owner.onRandomLobbyFound(CSteamID());
        return;
    }
    // A lobby that went between the list and this read reads as none found.
    CSteamID lobbyID = SteamMatchmaking()->GetLobbyByIndex(randomBelow(int32_t(count)));
    owner.onRandomLobbyFound(lobbyID);
}

SteamNetClient::SteamNetClient()
    : BaseNetClient(kSteamClient), pingCountdown(1.0f / NETWORK_PING_FREQUENCY),
      packetCounter(std::make_unique<PacketCounter>()),
      messageBuffer(std::make_unique<NetworkBuffer>(kMessageCapacity)),
      steamCallbacks(std::make_unique<SteamCallbacks>(*this))
{
    // The current group takes ownership of each entry.
    Stats::getInstance().addGroup(kStatsGroup);
    // The entries hold pointers to this client's members and read them later, which is why the
    // destructor has to take the group away.
    new StatsPtrNumi("Queued Input Packets", &queuedInputPackets);
    new StatsPtrNumi("Queued Output Packets", &queuedOutputPackets);
    new StatsPtrNumd("Local Time", &localTime);
    new StatsPtrNumd("Last Received Remote Time", &lastReceivedRemoteTime);
    new StatsPtrNumf("Server Time Difference", &serverTimeDifference);
    new StatsPtrNumf("Roundtrip time", &roundTripTime);
    // Remembered so the destructor can tell its own group from one that another client has since
    // put under the same name.
    statsGroup = Stats::getInstance().getGroup(kStatsGroup);
}

SteamNetClient::~SteamNetClient()
{
    // The lobby and the callbacks both hold a reference to this client, so they go first, while
    // the members they may reach still exist.
    lobby.reset();
    steamCallbacks.reset();
    packetCounter.reset();
    // The entries point into this client: the group goes with it unless a later client replaced it.
    Stats& stats = Stats::getInstance();
    if (stats.getGroup(kStatsGroup) == statsGroup) {
        stats.removeGroup(kStatsGroup);
    }
}

int32_t SteamNetClient::managerState() const
{
    return (manager != nullptr ? *manager : NetworkManager::getInstance()).getState();
}

void SteamNetClient::init(const std::vector<std::string>& words)
{
    // Only the first "+connect_lobby" counts. The id is stored like an accepted invitation, so it
    // is joined through the same joinRequestedLobby path; as the last word, without an id, it
    // changes nothing.
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == kConnectLobby) {
            if (i + 1 < words.size()) {
                steamCallbacks->SetRequestedLobbyID(CSteamID(leadingNumber(words[i + 1])));
            }
            return;
        }
    }
}

void SteamNetClient::service(float dt)
{
    if (!isInRoom()) {
        return;
    }
    pingCountdown -= dt;
    // At 2 pings a second, for example, the countdown restarts at 0.5. However long dt was, one
    // call sends at most one ping. The early return above guarantees the lobby that sendPing uses
    // without a check.
    if (pingCountdown < 0.0f) {
        pingCountdown = 1.0f / NETWORK_PING_FREQUENCY;
        sendPing();
    }

    // The list is moved out before it is walked, so a message queued meanwhile lands in the
    // emptied member and waits for the next call. The local vector keeps ownership while send
    // works on plain pointers, and frees the messages when this method ends.
    std::vector<std::unique_ptr<NetworkMessage>> outgoing = std::move(outgoingDirectMessages);
    outgoingDirectMessages.clear();
    std::vector<NetworkMessage*> sent;
    for (const std::unique_ptr<NetworkMessage>& message : outgoing) {
        sent.push_back(message.get());
    }
    send(std::move(sent), kDirectPacket);

    // Moved out for the same reason: applying a message runs game code, and the walk must not
    // depend on a list that could change under it.
    std::vector<std::unique_ptr<NetworkMessage>> received = std::move(receivedDirectMessages);
    receivedDirectMessages.clear();
    std::vector<NetworkMessage*> applied;
    for (const std::unique_ptr<NetworkMessage>& message : received) {
        applied.push_back(message.get());
    }
    applyMessages(applied, dt);

    if (packetCounter != nullptr) {
        packetCounter->update(dt);
    }
}

void SteamNetClient::update(float)
{
    std::unique_ptr<NetworkMessage> message;
    int8_t packetType = -1;
    double stamp = 0.0;
    std::vector<uint8_t> payload;
    // The lobby drops a packet that does not decode and reads on, so one bad packet holds back none
    // behind it.
    while (lobby != nullptr && lobby->readPacket(message, packetType, stamp, payload)) {
        // Together with the next line this feeds the debug values: the local and the remote clock
        // as of the latest packet read.
        localTime = getLocalTime();
        lastReceivedRemoteTime = stamp;
        // Pings, ping answers and voice come without a decoded message; their content is in the
        // payload and the stamp.
        if (message != nullptr) {
            // The sender's stamp is its local clock, which this machine's synchronised clock follows,
            // so the message's age counts from when it was sent.
            message->setTime(stamp);
        }
        switch (packetType) {
        case kReliablePacket:
            receivedReliableMessages.push_back(std::move(message));
            break;
        case kUnreliablePacket:
            if (NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE > randomFloat(0.0f, 1.0f)) {
                message.reset();
                return;
            }
            receivedUnreliableMessages.push_back(std::move(message));
            break;
        case kPingPacket:
            // Answered while packets are being read rather than in service, because time spent
            // waiting here would count as travel time in the peer's measurement.
            answerPing(stamp);
            break;
        case kPingAnswerPacket:
            takeRoundTripSample(payload, stamp);
            break;
        case kDirectPacket:
            receivedDirectMessages.push_back(std::move(message));
            break;
        case kVoicePacket:
            if (VoiceChatManager* voice = getVoiceServices().getVoiceChatManager()) {
                voice->receiveVoice(payload.data(), uint32_t(payload.size()));
            }
            break;
        default:
            break;
        }
        // The queues above have already taken their message. One of a type without a queue is
        // freed here, so nothing is carried over into the next packet.
        message.reset();
    }
}

int32_t SteamNetClient::getPlayerCount()
{
    return lobby != nullptr ? lobby->getMemberCount() : 0;
}

std::string SteamNetClient::getRoomName()
{
    GAME_ASSERT_MESSAGE(false, "getRoomName not implemented.");
    return "room";
}

void SteamNetClient::joinRoom(const std::string& name)
{
    // Only starts the search. The result comes through onNamedLobbyFound if no lobby has the name,
    // otherwise through reportLobbyEntered once Steam has answered the entry.
    steamCallbacks->SearchForNamedLobby(name);
}

void SteamNetClient::joinRandomRoom()
{
    if (DEBUGGING_NO_STEAM_BUILD) {
        notifyJoinRandomRoomResult(0, {}, {}, kNoRandomRoomFound, std::wstring());
        return;
    }
    steamCallbacks->SearchForLobby();
}

void SteamNetClient::makeLobby(ELobbyType type, const std::string& name)
{
    if (DEBUGGING_NO_STEAM_BUILD) {
        return;
    }
    // The old lobby has to go before the new one is built: a plain assignment would construct the
    // new lobby, and so ask Steam for it, while this machine was still in the old one.
    destroyLobby();
    // Kept until reportLobbyCreated, since the name can be attached only once Steam has given the
    // lobby its id. An empty name leaves the lobby unnamed.
    roomName = name;
    lobby = std::make_unique<SteamLobby>(*this, type, kRoomMembers);
}

void SteamNetClient::createRoom()
{
    makeLobby(k_ELobbyTypePublic, std::string());
}

void SteamNetClient::createNamedRoom(const std::string& name)
{
    makeLobby(k_ELobbyTypePublic, name);
}

void SteamNetClient::createPrivateRoom()
{
    makeLobby(k_ELobbyTypeFriendsOnly, std::string());
}

void SteamNetClient::lockRoom()
{
    if (lobby != nullptr) {
        lobby->lock(true);
        Log::write("SteamNetClient: the room is locked with " + std::to_string(getPlayerCount()) +
                   " players");
    }
}

// Sends each message as a packet of its own and takes no ownership. Pings and voice bypass this
// method, so the manager's state does not hold them back.
void SteamNetClient::send(std::vector<NetworkMessage*> messages, int32_t packetType)
{
    // Without a lobby (refused, or left when the peer's session failed) nothing goes out.
    if (lobby == nullptr || managerState() != NetworkManager::kRoomFull || messages.empty()) {
        return;
    }
    NetworkBuffer& buffer = *messageBuffer;
    for (NetworkMessage* message : messages) {
        packetCounter->count(*message);
        // One buffer serves all messages, so it is emptied before each write; otherwise a packet
        // would start with the message before it.
        buffer.clear();
        message->write(buffer);
        if (buffer.hasFailed()) {
            // A message larger than its buffer would reach the peer cut short.
            Log::write(std::string("SteamNetClient: ") + message->toString() +
                       " does not fit its buffer; not sent");
            continue;
        }
        // A game message tells of the frame's world: it carries the frame's instant (pings and
        // voice carry the moment they go).
        lobby->send(buffer.getData(), buffer.size(), uint8_t(packetType), getFrameTime());
    }
}

void SteamNetClient::sendMessages(std::vector<NetworkMessage*> messages)
{
    if (managerState() != NetworkManager::kRoomFull) {
        return;
    }
    // Splits the messages by reliability and keeps the given order within each group. The
    // unreliable ones are handed to Steam first.
    std::vector<NetworkMessage*> reliable;
    std::vector<NetworkMessage*> unreliable;
    for (NetworkMessage* message : messages) {
        (message->isReliable() ? reliable : unreliable).push_back(message);
    }
    send(std::move(unreliable), kUnreliablePacket);
    send(std::move(reliable), kReliablePacket);
}

void SteamNetClient::queueDirectMessage(NetworkMessage* message)
{
    // Takes ownership of the message, which waits here until the next service call sends it.
    outgoingDirectMessages.emplace_back(message);
}

void SteamNetClient::sendVoice(const uint8_t* bytes, uint32_t size)
{
    if (lobby != nullptr) {
        lobby->send(bytes, size, kVoicePacket);
    }
}

std::vector<NetworkMessage*> SteamNetClient::takeReceivedMessages()
{
    std::vector<NetworkMessage*> taken;
    // Reserved up front so that push_back does not allocate after release has given up ownership;
    // a failed allocation at that point would leak the message.
    taken.reserve(receivedReliableMessages.size() + receivedUnreliableMessages.size());
    // The caller owns what it gets, reliable messages first and each group in order of arrival.
    // Direct messages are not among them: service applies those itself.
    for (std::unique_ptr<NetworkMessage>& message : receivedReliableMessages) {
        taken.push_back(message.release());
    }
    for (std::unique_ptr<NetworkMessage>& message : receivedUnreliableMessages) {
        taken.push_back(message.release());
    }
    receivedReliableMessages.clear();
    receivedUnreliableMessages.clear();
    return taken;
}

double SteamNetClient::getSynchronizedTime()
{
    // With a local clock of 100.0 and a difference of 2.5 this gives 102.5. Until the first ping
    // answer the difference is 0 and the result is the local clock.
    return getLocalTime() + double(serverTimeDifference);
}

void SteamNetClient::connect(const std::string&, ConnectionOptions)
{
    // There is no server to reach in a peer-to-peer lobby, so success is reported at once, within
    // this call.
    notifyConnectResult(0, std::wstring());
}

void SteamNetClient::disconnect()
{
    // Left before listeners are told, so they already find the client outside any room.
    destroyLobby();
    notifyDisconnected();
}

bool SteamNetClient::hasPendingLobbyJoinRequest()
{
    const CSteamID requested = steamCallbacks->GetRequestedLobbyID();
    if (requested == CSteamID()) {
        return false;
    }
    // A request for the lobby this client is already in does not count, so accepting an invitation
    // to the current room does not cause a rejoin.
    return lobby == nullptr || requested != lobby->getLobbyID();
}

void SteamNetClient::joinRequestedLobby()
{
    // The request names a lobby from outside: one that names none is no join.
    if (steamCallbacks->GetRequestedLobbyID() == CSteamID()) {
        return;
    }
    joinLobby(steamCallbacks->GetRequestedLobbyID(), JoinKind::Invited);
    steamCallbacks->ClearRequestedLobbyID();
}

void SteamNetClient::destroyLobby()
{
    lobby.reset();
    pendingJoin = JoinKind::None;
    // The next peer's clock is another.
    clockSamples.clear();
    // Has to restart together with the list: while the list fills, this index equals its size,
    // which is what makes the first overwrite hit the oldest sample.
    nextClockSample = 0;
}

void SteamNetClient::joinLobby(CSteamID lobbyID, JoinKind kind)
{
    // Comes first because it also clears pendingJoin, which is set just below. The kind must be in
    // place before join, as the entry's answer is sorted by it.
    destroyLobby();
    lobby = std::make_unique<SteamLobby>(*this);
    pendingJoin = kind;
    lobby->join(lobbyID);
}

void SteamNetClient::onRandomLobbyFound(CSteamID lobbyID)
{
    if (lobbyID == CSteamID()) {
        notifyJoinRandomRoomResult(0, {}, {}, kNoRandomRoomFound, std::wstring());
        return;
    }
    joinLobby(lobbyID, JoinKind::Random);
}

void SteamNetClient::onNamedLobbyFound(CSteamID lobbyID)
{
    if (lobbyID == CSteamID()) {
        notifyJoinRoomResult(kRoomDoesNotExist);
        return;
    }
    joinLobby(lobbyID, JoinKind::Named);
}

void SteamNetClient::reportLobbyCreated(int errorCode)
{
    if (errorCode == 0 && lobby != nullptr) {
        if (!roomName.empty()) {
            // This is the same "name" key that OnLobbyMatchList compares, which makes the lobby
            // findable by joinRoom.
            SteamMatchmaking()->SetLobbyData(lobby->getLobbyID(), "name", roomName.c_str());
        }
        Log::write("SteamNetClient: lobby " + std::to_string(lobby->getLobbyID().ConvertToUint64()) +
                   " created");
    } else {
        Log::write("SteamNetClient: the lobby could not be created");
    }
    notifyCreateRoomResult(0, {}, {}, errorCode, std::wstring());
}

void SteamNetClient::reportLobbyEntered(uint32_t response)
{
    const bool entered = response == k_EChatRoomEnterResponseSuccess;
    // Taken and cleared before any listener runs, so a listener that starts another join from its
    // callback does not have the new kind wiped afterwards.
    const JoinKind kind = pendingJoin;
    pendingJoin = JoinKind::None;
    if (entered && lobby != nullptr) {
        Log::write("SteamNetClient: entered lobby " + std::to_string(lobby->getLobbyID().ConvertToUint64()) +
                   " with " + std::to_string(getPlayerCount()) + " players");
    } else {
        Log::write("SteamNetClient: the lobby refused the entry (" + std::to_string(response) + ")");
    }
    // Done before the listeners are told, so they see no room, and a lobby one of them starts in
    // response is not the one reset here.
    if (!entered) {
        // A lobby never entered holds no one: what remains of it goes.
        lobby.reset();
    }
    switch (kind) {
    case JoinKind::Random:
        notifyJoinRandomRoomResult(0, {}, {}, entered ? 0 : kNoRandomRoomFound, std::wstring());
        break;
    case JoinKind::Named:
        notifyJoinRoomResult(entered ? 0 : kRoomDoesNotExist);
        break;
    case JoinKind::Invited:
        // An invited join reports only its failure, as a client error; no join result is sent for
        // it.
        if (!entered) {
            const std::vector<OptionalNetworkListener*> walk = getListeners();
            for (OptionalNetworkListener* listener : walk) {
                listener->onClientError(kInvitedJoinFailed);
            }
        }
        break;
    case JoinKind::None:
        break;
    }
}

void SteamNetClient::notifyJoinRoomResult(int32_t errorCode)
{
    // A copy of the list, so the walk stays valid if a listener adds or removes one while being
    // told.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onJoinRoomResult(0, {}, {}, errorCode, std::wstring());
    }
}

// A ping needs no content of its own: the lobby's packet header carries the local time of sending,
// and the peer echoes that.
void SteamNetClient::sendPing()
{
    NetworkBuffer ping(NetworkBuffer::HEADER_SIZE);
    lobby->send(ping.getData(), ping.size(), kPingPacket);
}

void SteamNetClient::answerPing(double stamp)
{
    NetworkBuffer answer(NetworkBuffer::HEADER_SIZE + sizeof(double));
    // The stamp goes back unchanged, so the pinging side measures the round trip on its own clock
    // alone. The header of the answer adds this machine's time, from which the other side gets the
    // clock difference.
    answer.writeDouble(stamp);
    lobby->send(answer.getData(), answer.size(), kPingAnswerPacket);
}

void SteamNetClient::takeRoundTripSample(const std::vector<uint8_t>& buffer, double answeredAt)
{
    // The answer is the peer's: one of another size is no answer of ours and gives no sample.
    if (buffer.size() != NetworkBuffer::HEADER_SIZE + sizeof(double)) {
        return;
    }
    double stamp = 0.0;
    // Copied bytewise because the stamp's place in the payload need not be aligned for a double.
    std::memcpy(&stamp, buffer.data() + NetworkBuffer::HEADER_SIZE, sizeof(stamp));
    const double now = getLocalTime();
    // The peer echoes the stamp of one of this machine's pings: one that is no time or lies ahead of
    // this clock was never sent and gives no sample.
    if (!std::isfinite(stamp) || stamp > now || !std::isfinite(answeredAt)) {
        return;
    }
    const double roundTrip = now - stamp;
    roundTripTime = rollingAverage(roundTripTime, float(roundTrip));
    // The peer answered about half the round trip ago. The quickest recent round trip waited least
    // in queues and resends, so its difference is the truest; an average would carry the waits in.
    const ClockSample sample{roundTrip, answeredAt + roundTrip / 2.0 - now};
    if (clockSamples.size() < kClockSamples) {
        clockSamples.push_back(sample);
    } else {
        clockSamples[nextClockSample] = sample;
    }
    // The list works as a ring of the last 16 samples. The 16th wraps the index to 0, so the 17th
    // replaces the first, and a quick answer stops counting after 16 newer ones; this lets the
    // estimate follow clocks that drift apart.
    nextClockSample = (nextClockSample + 1) % kClockSamples;
    const ClockSample* quickest = &clockSamples.front();
    for (const ClockSample& recent : clockSamples) {
        quickest = recent.roundTrip < quickest->roundTrip ? &recent : quickest;
    }
    serverTimeDifference = float(quickest->difference);
}

std::unique_ptr<BaseNetClient> makeSteamNetClient()
{
    return std::make_unique<SteamNetClient>();
}
