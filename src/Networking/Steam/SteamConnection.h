#pragma once

#include "steam/SteamMatchmaking.h"

#include <cstdint>
#include <vector>

class SteamLobby;

// The peer-to-peer link to one other member of the lobby: sends packets to that user on a Steam
// channel (SteamLobby picks one per kind of packet), accepts that user's session request and makes the lobby leave when that user's session
// fails. Main thread only.
class SteamConnection
{
public:
    SteamConnection(CSteamID remoteID, SteamLobby& lobby);
    SteamConnection(const SteamConnection&) = delete;
    SteamConnection& operator=(const SteamConnection&) = delete;

    // sendType: Steam's 2 (reliable) or 0 (unreliable). A packet Steam refuses is dropped (logged).
    void send(const void* data, uint32_t size, EP2PSend sendType, int channel);
    // Takes the next packet waiting on channel, whoever sent it, into bytes (empty for an empty
    // packet) and sender; false when none waits or the read failed (sender then untouched).
    static bool readPacket(std::vector<uint8_t>& bytes, CSteamID& sender, int channel);
    CSteamID getRemoteID() const { return remoteID; }

    void onSessionConnectFail(P2PSessionConnectFail_t* failure);
    void onSessionRequest(P2PSessionRequest_t* request);

private:
    CCallback<SteamConnection, P2PSessionConnectFail_t> sessionConnectFail;
    CCallback<SteamConnection, P2PSessionRequest_t> sessionRequest;
    CSteamID remoteID;
    SteamLobby& lobby;
    bool sendFailureLogged = false;
};
