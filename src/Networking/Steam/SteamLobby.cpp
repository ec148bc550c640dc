#include "Networking/Steam/SteamLobby.h"

#include "Foundation/GameAssert.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobbyClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Packet types whose payload is no message: the ping, its answer and voice.
bool carriesMessage(int8_t packetType)
{
    return packetType != 2 && packetType != 3 && packetType != 5;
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
    GAME_ASSERT_MESSAGE(lobbyID != CSteamID(), "Trying to lock lobby without a valid lobby id");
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
    const double t = client.getLocalTime();
    packet.resize(kHeaderSize + size);
    packet[0] = packetType;
    std::memcpy(packet.data() + 1, &t, sizeof(t));
    if (size != 0) {
        std::memcpy(packet.data() + kHeaderSize, data, size);
    }
    const EP2PSend sendType = packetType == 1 ? k_EP2PSendUnreliable : k_EP2PSendReliable;
    for (const std::unique_ptr<SteamConnection>& connection : connections) {
        connection->send(packet.data(), uint32_t(packet.size()), sendType);
    }
}

bool SteamLobby::decodePacket(const std::vector<uint8_t>& bytes, std::unique_ptr<NetworkMessage>& message,
                              int8_t& packetType, double& timeStamp, std::vector<uint8_t>& payload)
{
    double stamp = 0;
    if (bytes.size() < kHeaderSize) {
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
    while (SteamConnection::readPacket(bytes, sender) != 0) {
        bool fromMember = std::any_of(connections.begin(), connections.end(),
                                      [&](const std::unique_ptr<SteamConnection>& c) { return c->getRemoteID() == sender; });
        // A packet that is not a member's or does not decode is dropped; the packets behind it are
        // still read.
        if (fromMember && decodePacket(bytes, message, packetType, timeStamp, payload)) {
            return true;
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

// The parameters are named as the assertion reports name them.
void SteamLobby::onLobbyCreated(LobbyCreated_t* param, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    if (!IOFailure && param->m_eResult == k_EResultOK) {
        lobbyID = CSteamID(param->m_ulSteamIDLobby);
        client.reportLobbyCreated(0);
    } else {
        client.reportLobbyCreated(1);
    }
}

void SteamLobby::onLobbyEntered(LobbyEnter_t* param, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    uint32_t response = uint32_t(k_EChatRoomEnterResponseError);
    if (!IOFailure) {
        GAME_ASSERT(param->m_EChatRoomEnterResponse == k_EChatRoomEnterResponseSuccess);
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
