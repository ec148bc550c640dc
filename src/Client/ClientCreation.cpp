#include "Client/Client.h"

#include "Client/ClientDiamonds.h"
#include "Client/ClientInhabitant.h"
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
    case ObjectType::Inhabitant: {
        if (typeid(message) != typeid(InhabitantPacket)) {
            return false;
        }
        const int32_t facing = static_cast<const InhabitantPacket&>(message).facing;
        return facing >= -1 && facing <= 1;
    }
    case ObjectType::Diamond:
        return typeid(message) == typeid(DiamondPacket);
    case ObjectType::DiamondRain:
        return typeid(message) == typeid(DiamondRainPacket);
    case ObjectType::DiamondCore:
        return typeid(message) == typeid(DiamondCorePacket);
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
    switch (message.objectType) {
    case ObjectType::Inhabitant:
        return isWellFormed(message) ? new ClientInhabitant(static_cast<const InhabitantPacket&>(message))
                                     : nullptr;
    case ObjectType::Diamond:
        return isWellFormed(message) ? new ClientDiamond(static_cast<const DiamondPacket&>(message)) : nullptr;
    case ObjectType::DiamondRain:
        return isWellFormed(message) ? new ClientDiamondRain(static_cast<const DiamondRainPacket&>(message))
                                     : nullptr;
    case ObjectType::DiamondCore:
        return isWellFormed(message) ? new ClientDiamondCore(static_cast<const DiamondCorePacket&>(message))
                                     : nullptr;
    default:
        break;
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
