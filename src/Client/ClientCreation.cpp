#include "Client/Client.h"

#include "Client/ClientObject.h"
#include "Client/ClientTuk.h"

#include "Foundation/Log.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/StatePacket.h"

#include <algorithm>
#include <array>
#include <typeinfo>

// The mirrors of state messages: which client class each object type makes, and the checks that keep
// a message from being read as a class it is not.

namespace {

// The message is of the class its object type names, with values its client class can show.
bool isWellFormed(const StatePacket& message)
{
    switch (message.objectType) {
    case ObjectType::Tuk: {
        if (typeid(message) != typeid(TukPacket)) {
            return false;
        }
        const int32_t index = static_cast<const TukPacket&>(message).characterIndex;
        return index >= 0 && index <= 2;
    }
    default:
        return false;
    }
}

// The client object of the message's type, or null for a type without a client class here (each such
// type logged once).
ClientObject* makeObject(const StatePacket& message)
{
    const int32_t type = int32_t(message.objectType);
    if (type < 0 || type >= kObjectTypeCount) {
        return nullptr;
    }
    if (message.objectType == ObjectType::Tuk) {
        return isWellFormed(message) ? new ClientTuk(static_cast<const TukPacket&>(message)) : nullptr;
    }
    static std::array<bool, kObjectTypeCount> logged{};
    if (!logged[size_t(type)]) {
        logged[size_t(type)] = true;
        Log::write(std::string("Client: no client object is made for the object type ") +
                   objectTypeToString(message.objectType));
    }
    return nullptr;
}

} // namespace

void Client::createObject(const StatePacket& message, float frameTime)
{
    if (std::find(destroyedIds.begin(), destroyedIds.end(), message.runtimeId) != destroyedIds.end()) {
        return;
    }
    ClientObject* object = makeObject(message);
    if (object == nullptr) {
        return;
    }
    object->setRuntimeId(message.runtimeId);
    object->setObjectType(message.objectType);
    object->applyState(message, frameTime);
    objects.push_back(object);
    objectsById.emplace(message.runtimeId, object);
    notifyObjectAdded(object);
}

void Client::applyState(ClientObject& object, const StatePacket& message, float frameTime)
{
    if (message.objectType != object.getObjectType() || !isWellFormed(message)) {
        return;
    }
    object.applyState(message, frameTime);
}
