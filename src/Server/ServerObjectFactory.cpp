/*
 * Builds server objects from level records through a table of makers indexed by object type, and
 * builds players, diamonds, cores and gravity leaks from direct calls. Every object goes to the
 * collection, which owns it; callers get a plain pointer, or null when the collection refuses it.
 * The player slots and the list of all objects are filled by onObjectAdded and emptied by
 * onObjectRemoved. A new object therefore shows up in the queries only after the collection's
 * flush has announced it.
 */
#include "Server/ServerObjectFactory.h"

#include "Foundation/Log.h"
#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Foundation/Constants.h"
#include "Server/PlayerCharacter.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerDiamondCore.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerTuk.h"

#include <algorithm>

namespace {

// Guards every index into the maker tables, as the type may come from level data.
bool isMakerType(int32_t type)
{
    return type >= 0 && type < kObjectTypeCount;
}

// Types whose objects come only from the factory's run-time operations, never from a record.
bool isRunTimeOnlyType(int32_t type)
{
    return type == int32_t(ObjectType::Diamond) || type == int32_t(ObjectType::DiamondCore) ||
           type == int32_t(ObjectType::GravityLeak);
}

// Types whose constructors take no runtime id, and the player character, which always gets a new one.
bool takesNewRuntimeId(int32_t type)
{
    return type == int32_t(ObjectType::Tuk) || type == int32_t(ObjectType::DiamondRain) ||
           type == int32_t(ObjectType::Totem) || type == int32_t(ObjectType::Trink);
}

std::array<ServerObjectFactory::Maker, kObjectTypeCount>& registeredMakers()
{
    // Created on the first call, so makers can be registered during static initialization whatever
    // the order of the source files. Entries start as null, meaning no maker.
    static std::array<ServerObjectFactory::Maker, kObjectTypeCount> makers{};
    return makers;
}

} // namespace

ServerObjectFactory::ServerObjectFactory(ServerObjectCollection* collection) : collection(collection)
{
    // Takes a snapshot: a maker registered after this point reaches only factories built later.
    std::copy(registeredMakers().begin(), registeredMakers().end(), makers.begin());
}

void ServerObjectFactory::registerMaker(int32_t objectType, Maker maker)
{
    if (isMakerType(objectType)) {
        registeredMakers()[size_t(objectType)] = maker;
    }
}

void ServerObjectFactory::setMaker(int32_t objectType, Maker maker)
{
    // Changes this factory's table alone. A null maker is accepted and makes create return null
    // for that type.
    if (isMakerType(objectType)) {
        makers[size_t(objectType)] = maker;
    }
}

ServerObject* ServerObjectFactory::create(Level* level, ObjectData* data, int32_t runtimeId)
{
    if (data == nullptr) {
        return nullptr;
    }
    const int32_t type = data->getObjectType();
    if (!isMakerType(type) || isRunTimeOnlyType(type)) {
        return nullptr;
    }
    const Maker maker = makers[size_t(type)];
    if (maker == nullptr) {
        // Logged once per type and factory, so a level with many records of that type does not
        // flood the log.
        if (!reportedEmpty[size_t(type)]) {
            reportedEmpty[size_t(type)] = true;
            Log::write(std::string("No server object maker is registered for type ") + std::to_string(type) +
                       " (" + objectTypeToString(ObjectType(type)) + "): nothing is made");
        }
        return nullptr;
    }
    // With -1 the object draws the next id of the counter. A Tuk record passed with runtimeId 40
    // thus does not get 40, while a type outside takesNewRuntimeId has 40 handed to its maker.
    std::unique_ptr<ServerObject> object = maker(level, data, takesNewRuntimeId(type) ? -1 : runtimeId);
    if (object == nullptr) {
        return nullptr;
    }
    // A refused object (its runtime id is in use) is freed by the collection a frame later: the
    // caller never gets it.
    ServerObject* made = object.get();
    // The raw pointer was read before the move, which leaves the unique_ptr empty. The object is
    // still pending on return, so findByRuntimeId does not find it before the next flush.
    return collection->add(std::move(object)) ? made : nullptr;
}

ServerObject* ServerObjectFactory::createPlayer(Level* level, float x, float y, int32_t characterIndex,
                                                int32_t runtimeId, bool isLocal)
{
    // Checked before construction, so an index without a slot creates nothing and uses up no
    // runtime id.
    if (characterIndex < 0 || size_t(characterIndex) >= players.size()) {
        return nullptr;
    }
    // The given runtime id is passed on here, unlike in create, which replaces it with -1 for this
    // type.
    auto character = std::make_unique<ServerTuk>(level, characterIndex, x, y, runtimeId, isLocal);
    ServerObject* made = character.get();
    return collection->add(std::move(character)) ? made : nullptr;
}

// This and the next two methods are the way to get the types create turns down; the caller
// supplies what a record would otherwise hold.
ServerDiamond* ServerObjectFactory::createDiamond(Level* level, const Vector2& position, int32_t runtimeId)
{
    auto diamond = std::make_unique<ServerDiamond>(level, position, runtimeId);
    ServerDiamond* made = diamond.get();
    return collection->add(std::move(diamond)) ? made : nullptr;
}

ServerDiamondCore* ServerObjectFactory::createDiamondCore(Level* level, const Vector2& position, float speed,
                                                          float angleDegrees, int32_t runtimeId, float catchUpTime)
{
    auto core = std::make_unique<ServerDiamondCore>(level, position, ENEMY_DIAMONDS_SPAWNED_ON_DEATH, speed,
                                                    angleDegrees, runtimeId, catchUpTime);
    ServerDiamondCore* made = core.get();
    return collection->add(std::move(core)) ? made : nullptr;
}

ServerGravityLeak* ServerObjectFactory::createGravityLeak(Level* level, const Vector2& spawnPosition,
                                                          float finalRadius, float growTime,
                                                          const Vector2& acceleration,
                                                          const Vector2& maxSpeed, bool collision,
                                                          int32_t runtimeId)
{
    auto leak = std::make_unique<ServerGravityLeak>(level, spawnPosition, finalRadius, growTime, acceleration,
                                                    maxSpeed, collision, runtimeId);
    ServerGravityLeak* made = leak.get();
    return collection->add(std::move(leak)) ? made : nullptr;
}

ServerObject* ServerObjectFactory::getPlayer(int32_t index) const
{
    // Null stands both for an index out of range and for a character that is not in the world.
    return index >= 0 && size_t(index) < players.size() ? players[size_t(index)] : nullptr;
}

namespace {

bool isCharacterOf(const ServerObject* object, int32_t index)
{
    // The cheap type comparison comes first and spares most objects the dynamic_cast.
    if (object->getObjectType() != int32_t(ObjectType::Tuk)) {
        return false;
    }
    const auto* character = dynamic_cast<const PlayerCharacter*>(object);
    return character != nullptr && character->getCharacterIndex() == index;
}

} // namespace

void ServerObjectFactory::removePlayers(int32_t index)
{
    // remove only queues the request, so allObjects keeps its contents during this loop and
    // shrinks in the flush, through onObjectRemoved.
    for (ServerObject* object : allObjects) {
        if (isCharacterOf(object, index)) {
            collection->remove(object);
        }
    }
    // Characters still waiting to join are not in allObjects yet and would otherwise appear after
    // the removal. The loop walks a returned copy, so the queue may grow meanwhile.
    for (ServerObject* waiting : collection->getPendingAdditions()) {
        if (isCharacterOf(waiting, index)) {
            collection->remove(waiting);
        }
    }
}

PresentPlayers ServerObjectFactory::getPlayers() const
{
    PresentPlayers present;
    for (ServerObject* player : players) {
        if (player != nullptr) {
            // Gaps are closed up: with only slot 1 filled, that player becomes items[0] and count
            // is 1. A position in the result is therefore not a character index.
            present.items[present.count++] = player;
        }
    }
    return present;
}

std::vector<ServerObject*> ServerObjectFactory::getInhabitants() const
{
    std::vector<ServerObject*> inhabitants;
    // The result follows the order of joining, as allObjects is not touched when the collection
    // reorders its own list.
    std::copy_if(
        allObjects.begin(), allObjects.end(), std::back_inserter(inhabitants),
        [](ServerObject* object) { return object->getObjectType() == int32_t(ObjectType::Inhabitant); });
    return inhabitants;
}

void ServerObjectFactory::onObjectAdded(ServerObject* object)
{
    if (object->getObjectType() == int32_t(ObjectType::Tuk)) {
        if (const auto* character = dynamic_cast<const PlayerCharacter*>(object)) {
            const int32_t index = character->getCharacterIndex();
            if (index >= 0 && size_t(index) < players.size()) {
                // The latest character to join takes the slot, even when an earlier one with the
                // same index is still in the world.
                players[size_t(index)] = object;
            }
        }
    }
    allObjects.push_back(object);
}

void ServerObjectFactory::onObjectRemoved(ServerObject* object)
{
    for (ServerObject*& player : players) {
        // Compared by address, not by character index, so a replaced character that leaves later
        // does not clear the slot of its successor.
        if (player == object) {
            player = nullptr;
        }
    }
    // Must happen during the notification, because the collection deletes the object afterwards
    // and the pointer kept here would dangle.
    allObjects.erase(std::remove(allObjects.begin(), allObjects.end(), object), allObjects.end());
}
