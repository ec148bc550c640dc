#pragma once

#include <cstdint>

// What a Steam lobby needs of the network client that owns it. Main thread only.
class SteamLobbyClient
{
public:
    virtual ~SteamLobbyClient() = default;
    // The client's local clock in seconds: the time stamp of every packet the lobby sends.
    virtual double getLocalTime() = 0;
    // The creation's outcome: 0 success, 1 failure.
    virtual void reportLobbyCreated(int errorCode) = 0;
    // The entry's outcome as Steam's entry response: 1 success, otherwise the failure (5 for an
    // input/output failure).
    virtual void reportLobbyEntered(uint32_t response) = 0;
};
