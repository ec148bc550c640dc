/*
 * Answers connecting, creating a room and joining a random one with an error result from within
 * the call.
 */
#include "Networking/NullNetClient.h"

#include "Networking/NetworkMessage.h"

void NullNetClient::joinRandomRoom()
{
    notifyJoinRandomRoomResult(0, {}, {}, kNoConnection, L"no network client");
}

void NullNetClient::createRoom()
{
    notifyCreateRoomResult(0, {}, {}, kNoConnection, L"no network client");
}

void NullNetClient::createNamedRoom(const std::string&)
{
    // Named and private rooms share the plain room's failure.
    createRoom();
}

void NullNetClient::createPrivateRoom()
{
    createRoom();
}

void NullNetClient::queueDirectMessage(NetworkMessage* message)
{
    // The client owns the message, so dropping it without this would leak it.
    delete message;
}

void NullNetClient::connect(const std::string&, ConnectionOptions)
{
    notifyConnectResult(kNoConnection, L"no network client");
}
