/*
 * Each task issues its operation from run, and the matching client callback ends it, either during
 * that call or later. Where the callback carries an error code, finishWith turns it into done or
 * failed; player numbers, properties and error texts are ignored here.
 */
#include "Networking/NetworkTasks.h"

#include "Networking/BaseNetClient.h"

#include "steam/Steam.h"

void ConnectTask::run()
{
    client->connect(serverAddress, ConnectionOptions());
}

void ConnectTask::onConnectResult(int32_t errorCode, const std::wstring&)
{
    finishWith(errorCode);
}

void DisconnectTask::run()
{
    client->disconnect();
}

void DisconnectTask::onDisconnected()
{
    // This callback brings no error code, so a disconnection can only complete the task.
    complete();
}

void HostRoomTask::run()
{
    // The invitation is tested first, so a room name given along with it is ignored.
    if (forInvitation) {
        client->createPrivateRoom();
    } else if (roomName.empty()) {
        client->createRoom();
    } else {
        client->createNamedRoom(roomName);
    }
}

void HostRoomTask::onCreateRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&, int32_t errorCode,
                                      const std::wstring&)
{
    finishWith(errorCode);
}

void JoinRandomRoomTask::run()
{
    client->joinRandomRoom();
}

void JoinRandomRoomTask::onJoinRandomRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&,
                                                int32_t errorCode, const std::wstring&)
{
    finishWith(errorCode);
}

void JoinRoomTask::run()
{
    client->joinRoom(roomName);
}

void JoinRoomTask::onJoinRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&, int32_t errorCode,
                                    const std::wstring&)
{
    finishWith(errorCode);
}

void SteamSendInviteTask::run()
{
    // The player invites a friend from the dialog while the room waits; the task does not wait for it.
    SteamFriends()->ActivateGameOverlay("LobbyInvite");
    // No callback in this class ends the task, so without this it would hold up the tasks queued
    // behind it.
    complete();
}
