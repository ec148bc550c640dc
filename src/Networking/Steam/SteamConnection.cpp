#include "Networking/Steam/SteamConnection.h"

#include "Foundation/GameAssert.h"
#include "Networking/Steam/SteamLobby.h"

namespace {
constexpr int kGameChannel = 0;
}

SteamConnection::SteamConnection(CSteamID remoteID, SteamLobby& lobby)
    : sessionConnectFail(this, &SteamConnection::onSessionConnectFail),
      sessionRequest(this, &SteamConnection::onSessionRequest), remoteID(remoteID), lobby(lobby)
{
}

void SteamConnection::send(const void* data, uint32_t size, EP2PSend sendType)
{
    bool success = SteamNetworking()->SendP2PPacket(remoteID, data, size, sendType, kGameChannel);
    GAME_ASSERT_MESSAGE(success, "Error sending Steam packet!");
}

uint32_t SteamConnection::readPacket(std::vector<uint8_t>& bytes, CSteamID& sender)
{
    uint32_t packetSize = 0;
    if (!SteamNetworking()->IsP2PPacketAvailable(&packetSize, kGameChannel)) {
        return 0;
    }
    bytes.assign(packetSize, 0);
    uint32_t bytesWritten = 0;
    CSteamID from;
    if (!SteamNetworking()->ReadP2PPacket(bytes.data(), packetSize, &bytesWritten, &from, kGameChannel)) {
        return 0;
    }
    GAME_ASSERT(packetSize == bytesWritten);
    sender = from;
    return bytesWritten;
}

void SteamConnection::onSessionRequest(P2PSessionRequest_t* request)
{
    if (request->m_steamIDRemote != remoteID) {
        return;
    }
    bool success = SteamNetworking()->AcceptP2PSessionWithUser(remoteID);
    GAME_ASSERT(success);
}

void SteamConnection::onSessionConnectFail(P2PSessionConnectFail_t* failure)
{
    // Only this member's own failed session ends the lobby; another user's failure is not ours.
    if (failure->m_steamIDRemote == remoteID) {
        lobby.leave();
    }
}
