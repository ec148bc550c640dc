/*
 * Gives the server calls empty results and keeps the one registered implementation.
 * getServerServices returns that implementation or, while there is none, a static fallback, so
 * callers need no null test. The two calls that return a list are built on the virtual append
 * calls, so an implementation overrides only the append forms and both ways of asking agree.
 */
#include "Application/ServerServices.h"

#include "Foundation/ObjectId.h"
#include "Foundation/SeamLog.h"
#include "Foundation/Vector2.h"

namespace {

constexpr char kSeamName[] = "server services";

class EmptyServerServices final : public ServerServices
{
public:
    void startUp() override { logEmptySeam(kSeamName); }
};

EmptyServerServices emptyServices;
ServerServices* registered = nullptr;

} // namespace

void ServerServices::clear()
{
    logEmptySeam(kSeamName);
}

void ServerServices::update(float)
{
    logEmptySeam(kSeamName);
}

// The list stays as it came, so messages a caller already holds in it are kept.
void ServerServices::appendStatePackets(bool, MessageList&) {}

void ServerServices::appendOutgoingMessages(bool, MessageList&) {}

MessageList ServerServices::collectStatePackets(bool forLocal)
{
    MessageList messages;
    appendStatePackets(forLocal, messages);
    return messages;
}

MessageList ServerServices::getOutgoingMessages(bool forLocal)
{
    MessageList messages;
    appendOutgoingMessages(forLocal, messages);
    return messages;
}

void ServerServices::clearOutgoingMessages() {}

void ServerServices::queueMessage(NetworkMessage* message)
{
    // Ownership passed here, so with no server the network library frees the message.
    logEmptySeam(kSeamName);
    // deleteMessages takes a list, so the single message is wrapped in one.
    MessageList dropped{message};
    getNetworkServices().deleteMessages(dropped);
}

void ServerServices::applyPeerMessages(const MessageList&, float) {}

// The position is left unwritten, so a caller must test the result before using it.
bool ServerServices::getPlayerPosition(int32_t, Vector2&)
{
    return false;
}

int32_t ServerServices::getPlayerState(int32_t)
{
    return 0;
}

void ServerServices::killPlayer(int32_t) {}

std::vector<ObjectId> ServerServices::getObjectIds()
{
    return {};
}

void ServerServices::defeatObjectsForRespawn() {}

int32_t ServerServices::nextRuntimeId()
{
    return 0;
}

void ServerServices::removeById(const ObjectId&) {}

std::vector<ServerObject*> ServerServices::getObjects()
{
    logEmptySeam(kSeamName);
    return {};
}

int32_t ServerServices::getPlayerCount()
{
    logEmptySeam(kSeamName);
    return 0;
}

void ServerServices::restartTimedState(int32_t, float)
{
    logEmptySeam(kSeamName);
}

int32_t ServerServices::getTrophyCount(int32_t)
{
    logEmptySeam(kSeamName);
    return 0;
}

// The choice is made at each call: a reference kept across setServerServices still points to the
// earlier object.
ServerServices& getServerServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setServerServices(ServerServices* services)
{
    registered = services;
}
