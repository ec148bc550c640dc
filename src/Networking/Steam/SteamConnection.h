#pragma once

#include "steam/SteamMatchmaking.h"

#include <cstdint>
#include <vector>

class SteamLobby;

// The peer-to-peer link to one other member of the lobby: sends packets to that user on Steam
// channel 0, accepts that user's session request and makes the lobby leave when that user's session
// fails. Main thread only.
class SteamConnection
{
public:
    SteamConnection(CSteamID remoteID, SteamLobby& lobby);
    SteamConnection(const SteamConnection&) = delete;
    SteamConnection& operator=(const SteamConnection&) = delete;

    // sendType: Steam's 2 (reliable) or 0 (unreliable).
    void send(const void* data, uint32_t size, EP2PSend sendType);
    // The next packet waiting on channel 0, whoever sent it, into bytes and sender: its byte count,
    // 0 when none waits or the read failed (sender then untouched).
    static uint32_t readPacket(std::vector<uint8_t>& bytes, CSteamID& sender);
    CSteamID getRemoteID() const { return remoteID; }

    void onSessionConnectFail(P2PSessionConnectFail_t* failure);
    void onSessionRequest(P2PSessionRequest_t* request);

private:
    CCallback<SteamConnection, P2PSessionConnectFail_t> sessionConnectFail;
    CCallback<SteamConnection, P2PSessionRequest_t> sessionRequest;
    CSteamID remoteID;
    SteamLobby& lobby;
};
