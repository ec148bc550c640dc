#include "Networking/Steam/SteamLobby.h"

#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobbyClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int8_t kUnreliablePacket = 1;
constexpr int8_t kPingPacket = 2;
constexpr int8_t kPingAnswerPacket = 3;
constexpr int8_t kVoicePacket = 5;

// The Steam channels: game messages; pings and their answers, unreliable, so that no resent game
// packet holds back a round trip; voice, so that speech never delays a game message.
constexpr int kGameChannel = 0;
constexpr int kTimeChannel = 1;
constexpr int kVoiceChannel = 2;
// Read in this order each time: the clock's packets first, so their arrival is seen at once.
constexpr int kReadOrder[] = {kTimeChannel, kGameChannel, kVoiceChannel};

// Packet types whose payload is no message: the ping, its answer and voice.
bool carriesMessage(int8_t packetType)
{
    return packetType != kPingPacket && packetType != kPingAnswerPacket && packetType != kVoicePacket;
}

int channelOf(int8_t packetType)
{
    if (packetType == kPingPacket || packetType == kPingAnswerPacket) {
        return kTimeChannel;
    }
    return packetType == kVoicePacket ? kVoiceChannel : kGameChannel;
}

} // namespace

SteamLobby::SteamLobby(SteamLobbyClient& client) : chatUpdate(this, &SteamLobby::onChatUpdate), client(client) {}

SteamLobby::SteamLobby(SteamLobbyClient& client, ELobbyType type, int maxMembers) : SteamLobby(client)
{
    lobbyCreated.Set(SteamMatchmaking()->CreateLobby(type, maxMembers), this, &SteamLobby::onLobbyCreated);
}

SteamLobby::~SteamLobby()
{
    if (lobbyID != CSteamID()) {
        SteamMatchmaking()->LeaveLobby(lobbyID);
    }
    connections.clear();
}

void SteamLobby::join(CSteamID lobby)
{
    lobbyEntered.Set(SteamMatchmaking()->JoinLobby(lobby), this, &SteamLobby::onLobbyEntered);
}

void SteamLobby::lock(bool flag)
{
    // The lobby may be gone already: a failed session of the other member leaves it.
    if (lobbyID == CSteamID()) {
        return;
    }
    SteamMatchmaking()->SetLobbyJoinable(lobbyID, !flag);
}

void SteamLobby::leave()
{
    if (lobbyID != CSteamID()) {
        SteamMatchmaking()->LeaveLobby(lobbyID);
        lobbyID = CSteamID();
    }
}

int SteamLobby::getMemberCount() const
{
    return lobbyID != CSteamID() ? SteamMatchmaking()->GetNumLobbyMembers(lobbyID) : 0;
}

void SteamLobby::send(const void* data, uint32_t size, uint8_t packetType)
{
    send(data, size, packetType, client.getLocalTime());
}

void SteamLobby::send(const void* data, uint32_t size, uint8_t packetType, double t)
{
    packet.resize(kHeaderSize + size);
    packet[0] = packetType;
    std::memcpy(packet.data() + 1, &t, sizeof(t));
    if (size != 0) {
        std::memcpy(packet.data() + kHeaderSize, data, size);
    }
    const int8_t type = int8_t(packetType);
    const bool unreliable = type == kUnreliablePacket || type == kPingPacket || type == kPingAnswerPacket;
    const EP2PSend sendType = unreliable ? k_EP2PSendUnreliable : k_EP2PSendReliable;
    for (const std::unique_ptr<SteamConnection>& connection : connections) {
        connection->send(packet.data(), uint32_t(packet.size()), sendType, channelOf(type));
    }
}

bool SteamLobby::decodePacket(const std::vector<uint8_t>& bytes, std::unique_ptr<NetworkMessage>& message,
                              int8_t& packetType, double& timeStamp, std::vector<uint8_t>& payload, int channel)
{
    double stamp = 0;
    if (bytes.size() < kHeaderSize) {
        return false;
    }
    // Each kind of packet travels on its own channel; one that came on another is no packet of ours.
    if (channel >= 0 && channelOf(int8_t(bytes[0])) != channel) {
        return false;
    }
    std::memcpy(&stamp, bytes.data() + 1, sizeof(stamp));
    if (!std::isfinite(stamp)) {
        return false;
    }
    const int8_t type = int8_t(bytes[0]);
    std::unique_ptr<NetworkMessage> decoded;
    if (carriesMessage(type)) {
        NetworkBuffer buffer(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize, false);
        decoded = createMessage(buffer);
        if (!decoded) {
            return false;
        }
    }
    packetType = type;
    timeStamp = stamp;
    payload.assign(bytes.begin() + kHeaderSize, bytes.end());
    message = std::move(decoded);
    return true;
}

bool SteamLobby::readPacket(std::unique_ptr<NetworkMessage>& message, int8_t& packetType, double& timeStamp,
                            std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes;
    CSteamID sender;
    for (int channel : kReadOrder) {
        while (SteamConnection::readPacket(bytes, sender, channel)) {
            bool fromMember = std::any_of(connections.begin(), connections.end(), [&](const std::unique_ptr<SteamConnection>& c) {
                return c->getRemoteID() == sender;
            });
            // A packet that is not a member's or does not decode is dropped; the packets behind it
            // are still read.
            if (fromMember && decodePacket(bytes, message, packetType, timeStamp, payload, channel)) {
                return true;
            }
        }
    }
    return false;
}

void SteamLobby::addConnection(CSteamID member)
{
    // A member reported twice keeps one connection, so no packet reaches it twice.
    for (const std::unique_ptr<SteamConnection>& connection : connections) {
        if (connection->getRemoteID() == member) {
            return;
        }
    }
    connections.push_back(std::make_unique<SteamConnection>(member, *this));
}

void SteamLobby::removeConnection(CSteamID member)
{
    auto found = std::find_if(connections.begin(), connections.end(),
                              [&](const std::unique_ptr<SteamConnection>& c) { return c->getRemoteID() == member; });
    if (found != connections.end()) {
        connections.erase(found);
    }
}

// A failed call is Steam's (or the network's) answer, not a fault here: the client is told.
void SteamLobby::onLobbyCreated(LobbyCreated_t* param, bool IOFailure)
{
    if (!IOFailure && param->m_eResult == k_EResultOK) {
        lobbyID = CSteamID(param->m_ulSteamIDLobby);
        client.reportLobbyCreated(0);
    } else {
        client.reportLobbyCreated(1);
    }
}

void SteamLobby::onLobbyEntered(LobbyEnter_t* param, bool IOFailure)
{
    // The owner decides the answer (full, closed, no such lobby) or none comes: a refusal is an
    // outcome the client reports, never a fault of this program.
    uint32_t response = uint32_t(k_EChatRoomEnterResponseError);
    if (!IOFailure) {
        response = param->m_EChatRoomEnterResponse;
    }
    if (response == k_EChatRoomEnterResponseSuccess) {
        lobbyID = CSteamID(param->m_ulSteamIDLobby);
        const CSteamID self = SteamUser()->GetSteamID();
        const int count = SteamMatchmaking()->GetNumLobbyMembers(lobbyID);
        for (int i = 0; i < count; ++i) {
            CSteamID member = SteamMatchmaking()->GetLobbyMemberByIndex(lobbyID, i);
            if (member != self) {
                addConnection(member);
            }
        }
    }
    // The client learns a failed entry too, so a join waiting on it can end.
    client.reportLobbyEntered(response);
}

void SteamLobby::onChatUpdate(LobbyChatUpdate_t* update)
{
    const CSteamID member(update->m_ulSteamIDUserChanged);
    if (update->m_rgfChatMemberStateChange == k_EChatMemberStateChangeEntered) {
        if (member != SteamUser()->GetSteamID()) {
            addConnection(member);
        }
    } else {
        removeConnection(member);
    }
}
