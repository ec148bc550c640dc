/*
 * Keeps the player slots, the characters, the gravity leaks and the full object list in step as
 * objects come and go. Adding and removing both sort by object type, so the type, and a
 * character's index, must be set before an object is added, and the type must not change until it
 * is removed.
 */
#include "Client/ClientObjectCollectionListener.h"

#include "Client/ClientObject.h"
#include "Client/ClientTuk.h"

#include <algorithm>

void ClientObjectCollectionListener::onAdded(ClientObject* object)
{
    if (object->getObjectType() == ObjectType::Tuk) {
        const int32_t index = static_cast<ClientTuk*>(object)->getCharacterIndex();
        // A character with an index outside the slots is still listed below. One with an index
        // already in use takes over the slot.
        if (index >= 0 && index < int32_t(players.size())) {
            players[size_t(index)] = object;
        }
        characters.push_back(object);
    } else if (object->getObjectType() == ObjectType::GravityLeak) {
        gravityLeaks.push_back(object);
    }
    objects.push_back(object);
}

void ClientObjectCollectionListener::onRemoved(ClientObject* object)
{
    // Slots are cleared by pointer, not by index, so removing a character whose slot was taken
    // over leaves the newer one in place.
    for (ClientObject*& player : players) {
        if (player == object) {
            player = nullptr;
        }
    }
    if (object->getObjectType() == ObjectType::Tuk) {
        characters.erase(std::remove(characters.begin(), characters.end(), object), characters.end());
    } else if (object->getObjectType() == ObjectType::GravityLeak) {
        gravityLeaks.erase(std::remove(gravityLeaks.begin(), gravityLeaks.end(), object), gravityLeaks.end());
    }
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

ClientObject* ClientObjectCollectionListener::getPlayer(int32_t index) const
{
    return players[index == 0 ? 0 : index == 1 ? 1 : 2];
}

PresentClientPlayers ClientObjectCollectionListener::getPlayers() const
{
    PresentClientPlayers present;
    for (ClientObject* player : players) {
        if (player != nullptr) {
            // Filled slots are packed together: with the middle one empty, items holds the first
            // and third and count is 2.
            present.items[present.count++] = player;
        }
    }
    return present;
}

ClientObject* ClientObjectCollectionListener::findObject(uint32_t runtimeId) const
{
    for (ClientObject* object : objects) {
        if (object->getRuntimeId() == runtimeId) {
            return object;
        }
    }
    return nullptr;
}
