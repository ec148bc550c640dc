#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The room and player property tables a cloud back-end hands its listeners; the Steam client leaves
// them empty.
using NetworkProperties = std::map<std::string, std::string>;

// A player of the current room as the back-end reports it.
struct NetworkPlayerRecord
{
    int32_t number = 0;
    std::string name;
};

// The options a connection is made with; every caller passes the default ones.
struct ConnectionOptions
{
};

// Every outcome a network back-end reports, in the order of the cloud SDK's listener, so that its
// notifications pass straight through. Every body is empty: a listener overrides what it needs. The
// result callbacks (onConnectResult to onJoinRandomRoomResult) carry the outcome of one client
// operation, error code 0 meaning success. Main thread only.
class OptionalNetworkListener
{
public:
    virtual ~OptionalNetworkListener() = default;

    virtual void onDebugText(int32_t /*level*/, const std::wstring& /*text*/) {}
    virtual void onConnectionError(int32_t /*errorCode*/) {}
    virtual void onClientError(int32_t /*errorCode*/) {}
    virtual void onWarning(int32_t /*warningCode*/) {}
    virtual void onServerError(int32_t /*errorCode*/) {}
    virtual void onPlayerJoined(int32_t /*playerNumber*/, const std::vector<int32_t>& /*playerNumbers*/,
                                const NetworkPlayerRecord& /*player*/)
    {
    }
    virtual void onPlayerLeft(int32_t /*playerNumber*/) {}
    virtual void onCustomEvent(int32_t /*playerNumber*/, uint8_t /*eventCode*/,
                               const std::vector<uint8_t>& /*content*/)
    {
    }
    virtual void onConnectResult(int32_t /*errorCode*/, const std::wstring& /*errorText*/) {}
    virtual void onDisconnected() {}
    virtual void onCreateRoomResult(int32_t /*localPlayerNumber*/, const NetworkProperties& /*roomProperties*/,
                                    const NetworkProperties& /*playerProperties*/, int32_t /*errorCode*/,
                                    const std::wstring& /*errorText*/)
    {
    }
    virtual void onJoinRoomResult(int32_t /*localPlayerNumber*/, const NetworkProperties& /*roomProperties*/,
                                  const NetworkProperties& /*playerProperties*/, int32_t /*errorCode*/,
                                  const std::wstring& /*errorText*/)
    {
    }
    virtual void onJoinRandomRoomResult(int32_t /*localPlayerNumber*/, const NetworkProperties& /*roomProperties*/,
                                        const NetworkProperties& /*playerProperties*/, int32_t /*errorCode*/,
                                        const std::wstring& /*errorText*/)
    {
    }
    virtual void onLeaveRoomResult(int32_t /*errorCode*/, const std::wstring& /*errorText*/) {}
    virtual void onLobbyJoined() {}
    virtual void onLobbyLeft() {}
};
