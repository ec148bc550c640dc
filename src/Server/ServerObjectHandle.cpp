/*
 * Keeps an object's runtime id in place of a pointer and looks the object up on the server at each
 * resolve, with -1 standing for no object and skipping the search.
 */
#include "Server/ServerObjectHandle.h"

#include "Server/Server.h"
#include "Server/ServerObject.h"

ServerObjectHandle::ServerObjectHandle(const ServerObject* object)
    : runtimeId(object != nullptr ? object->getRuntimeId() : -1)
{
}

ServerObject* ServerObjectHandle::resolve() const
{
    return runtimeId == -1 ? nullptr : Server::getInstance().findObject(runtimeId);
}
