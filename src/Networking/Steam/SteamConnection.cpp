#include "Networking/Steam/SteamConnection.h"

#include "Foundation/Log.h"
#include "Networking/Steam/SteamLobby.h"

#include <algorithm>
#include <string>

SteamConnection::SteamConnection(CSteamID remoteID, SteamLobby& lobby)
    : sessionConnectFail(this, &SteamConnection::onSessionConnectFail),
      sessionRequest(this, &SteamConnection::onSessionRequest), remoteID(remoteID), lobby(lobby)
{
}

void SteamConnection::send(const void* data, uint32_t size, EP2PSend sendType, int channel)
{
    // Steam refuses a packet for a peer whose session has gone; the lobby learns of that through
    // the session failure, so a refused packet is only logged, once per connection.
    if (!SteamNetworking()->SendP2PPacket(remoteID, data, size, sendType, channel) && !sendFailureLogged) {
        sendFailureLogged = true;
        Log::write("SteamConnection: Steam refused a packet for " + std::to_string(remoteID.ConvertToUint64()));
    }
}

bool SteamConnection::readPacket(std::vector<uint8_t>& bytes, CSteamID& sender, int channel)
{
    uint32_t packetSize = 0;
    if (!SteamNetworking()->IsP2PPacketAvailable(&packetSize, channel)) {
        return false;
    }
    // An empty packet is taken too (and then dropped by its reader), so it holds back none behind it.
    bytes.assign(std::max<uint32_t>(packetSize, 1), 0);
    uint32_t bytesWritten = 0;
    CSteamID from;
    if (!SteamNetworking()->ReadP2PPacket(bytes.data(), uint32_t(bytes.size()), &bytesWritten, &from, channel)) {
        return false;
    }
    // Steam may hand over fewer bytes than it announced; only what it wrote is the packet.
    bytes.resize(std::min<size_t>(bytesWritten, bytes.size()));
    sender = from;
    return true;
}

void SteamConnection::onSessionRequest(P2PSessionRequest_t* request)
{
    if (request->m_steamIDRemote != remoteID) {
        return;
    }
    // A session Steam no longer knows cannot be accepted: its packets never come.
    if (!SteamNetworking()->AcceptP2PSessionWithUser(remoteID)) {
        Log::write("SteamConnection: the session with " + std::to_string(remoteID.ConvertToUint64()) +
                   " could not be accepted");
    }
}

void SteamConnection::onSessionConnectFail(P2PSessionConnectFail_t* failure)
{
    // Only this member's own failed session ends the lobby; another user's failure is not ours.
    if (failure->m_steamIDRemote == remoteID) {
        lobby.leave();
    }
}
