#pragma once

#include "Networking/PhotonNetworkManagerTask.h"

#include <string>

// The single-operation network tasks; each issues one client operation in run and finishes on the
// callback that reports its outcome (error code 0 completes, any other fails with code 6).

// Connects to the matchmaking service; an empty address means the best measured region.
class ConnectTask final : public PhotonNetworkManagerTask
{
public:
    ConnectTask(BaseNetClient* client, std::string serverAddress)
        : PhotonNetworkManagerTask(client), serverAddress(std::move(serverAddress))
    {
    }
    void onConnectResult(int32_t errorCode, const std::wstring& errorText) override;

protected:
    void run() override;

private:
    std::string serverAddress;
};

class DisconnectTask final : public PhotonNetworkManagerTask
{
public:
    using PhotonNetworkManagerTask::PhotonNetworkManagerTask;
    void onDisconnected() override;

protected:
    void run() override;
};

// Makes a private room for an invitation, else a public room, named when a name is given.
class HostRoomTask final : public PhotonNetworkManagerTask
{
public:
    HostRoomTask(BaseNetClient* client, bool forInvitation, std::string roomName)
        : PhotonNetworkManagerTask(client), forInvitation(forInvitation), roomName(std::move(roomName))
    {
    }
    void onCreateRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                            const NetworkProperties& playerProperties, int32_t errorCode,
                            const std::wstring& errorText) override;

protected:
    void run() override;

private:
    bool forInvitation;
    std::string roomName;
};

// Fails with sub-code 32760 when no open room was found.
class JoinRandomRoomTask final : public PhotonNetworkManagerTask
{
public:
    using PhotonNetworkManagerTask::PhotonNetworkManagerTask;
    void onJoinRandomRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                                const NetworkProperties& playerProperties, int32_t errorCode,
                                const std::wstring& errorText) override;

protected:
    void run() override;
};

class JoinRoomTask final : public PhotonNetworkManagerTask
{
public:
    JoinRoomTask(BaseNetClient* client, std::string roomName)
        : PhotonNetworkManagerTask(client), roomName(std::move(roomName))
    {
    }
    void onJoinRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                          const NetworkProperties& playerProperties, int32_t errorCode,
                          const std::wstring& errorText) override;

protected:
    void run() override;

private:
    std::string roomName;
};

// Opens the Steam overlay's invitation dialog, then completes at once.
class SteamSendInviteTask final : public PhotonNetworkManagerTask
{
public:
    using PhotonNetworkManagerTask::PhotonNetworkManagerTask;

protected:
    void run() override;
};
