/*
 * Puts simple placed objects into the real server so level tests can watch what gets spawned.
 * While a PlacedObjectMakers lives, the factory turns records into PlacedObjects through
 * makePlaced; addPlayer bypasses the factory and adds a player directly. Both helpers at the end
 * flush the collection's pending changes before they return.
 */
#include "PlayTestObjects.h"

#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"

#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

namespace LevelsTest {

namespace {

std::unique_ptr<ServerObject> makePlaced(Level* level, ObjectData* data, int32_t runtimeId)
{
    return std::make_unique<PlacedObject>(level, data, runtimeId);
}

// Types a record may carry that the factory makes from a record.
constexpr int32_t kRecordTypes[] = {1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 15};

} // namespace

PlacedObject::PlacedObject(Level* level, const ObjectData* data, int32_t runtimeId)
    : ServerObject(level, data->getObjectType(), data, runtimeId)
{
    box = new PhysicsBox(level, data->getPosition(), Vector2(1.0f, 1.0f), this);
}

// With no record to read, the type comes from the caller, the record is null and the runtime id is
// -1.
PlacedObject::PlacedObject(Level* level, int32_t objectType, const Vector2& centre)
    : ServerObject(level, objectType, nullptr, -1)
{
    box = new PhysicsBox(level, centre, Vector2(1.0f, 1.0f), this);
}

std::unique_ptr<StatePacket> PlacedObject::makeStatePacket()
{
    // The packet is built from the object's type alone; no position or other state is put in.
    return std::make_unique<StatePacket>(ObjectType(getObjectType()));
}

PlacedPlayer::PlacedPlayer(Level* level, int32_t characterIndex, const Vector2& centre)
    : PlacedObject(level, int32_t(ObjectType::Tuk), centre), characterIndex(characterIndex)
{
}

PlacedObjectMakers::PlacedObjectMakers()
{
    Server::getInstance().clear();
    for (int32_t type : kRecordTypes) {
        Server::getInstance().getFactory()->setMaker(type, makePlaced);
    }
}

PlacedObjectMakers::~PlacedObjectMakers()
{
    // Empties the server while the makers are still set, then resets each type the constructor
    // registered to null.
    Server::getInstance().clear();
    for (int32_t type : kRecordTypes) {
        Server::getInstance().getFactory()->setMaker(type, nullptr);
    }
}

std::vector<ServerObject*> liveObjects()
{
    // Without the flush, objects still pending would be missing from the list.
    Server::getInstance().getCollection()->flushPending();
    return Server::getInstance().getCollection()->getObjects();
}

PlacedPlayer* addPlayer(Level* level, int32_t characterIndex, const Vector2& centre)
{
    auto player = std::make_unique<PlacedPlayer>(level, characterIndex, centre);
    // The raw pointer is taken before the move, which leaves player null. It stays usable only as
    // long as the collection keeps the object.
    PlacedPlayer* added = player.get();
    Server::getInstance().getCollection()->add(std::move(player));
    Server::getInstance().getCollection()->flushPending();
    return added;
}

} // namespace LevelsTest
