#pragma once

// The accepted invitations of a client that needs Steam (client type 1), which such a client
// implements beside BaseNetClient: a lobby join request given by the platform or after
// "+connect_lobby" on the command line.
class LobbyJoinRequests
{
public:
    virtual ~LobbyJoinRequests() = default;

    // True when a join request names a lobby other than the current one.
    virtual bool hasPendingLobbyJoinRequest() = 0;
    // Joins the requested lobby.
    virtual void joinRequestedLobby() = 0;
};
