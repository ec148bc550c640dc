#pragma once

#include "Server/ICollectionListener.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Level;
class ObjectData;
class ServerDiamond;
class ServerDiamondCore;
class ServerGravityLeak;
class ServerObject;
class ServerObjectCollection;
class Vector2;

// Turns object data records into the server objects of their types, and as a listener of the
// collection keeps the player characters by character index and a list of every object in the world.
// Each type's class is made by a maker the program registers at start-up. Main thread only.
// The player characters present, in index order, held in place: a list made every frame without an
// allocation.
class PresentPlayers
{
public:
    ServerObject* const* begin() const { return items.data(); }
    ServerObject* const* end() const { return items.data() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::vector<ServerObject*> toVector() const { return {begin(), end()}; }

private:
    friend class ServerObjectFactory;
    std::array<ServerObject*, 3> items{};
    size_t count = 0;
};

class ServerObjectFactory : public ICollectionListener
{
public:
    // Makes the object of one type from (level, record, runtime id or -1); null when it cannot.
    using Maker = std::unique_ptr<ServerObject> (*)(Level* level, ObjectData* data, int32_t runtimeId);

    // collection must outlive the factory.
    explicit ServerObjectFactory(ServerObjectCollection* collection);

    // The maker of one type 0-15; null empties the entry. Other types are ignored.
    void setMaker(int32_t objectType, Maker maker);
    // The maker of one type 0-15 that every factory made from then on starts with: the program's
    // start-up registers the makers so before the server exists. Other types are ignored.
    static void registerMaker(int32_t objectType, Maker maker);

    // The server object of the record's type, handed to the collection (it joins at the next flush)
    // and returned. Player characters and the types made without a runtime id (diamond rains, totems,
    // power-ups) take a new id instead of the given one. Null for diamonds, diamond cores and gravity
    // leaks (made while the game runs, never from a record), for any type outside 0-15, for a type
    // without a maker (logged once per type) and for an object whose runtime id is in use.
    ServerObject* create(Level* level, ObjectData* data, int32_t runtimeId);
    // A player character made while the game runs (a respawn): character index 0-2 at (x, y) with the
    // runtime id (-1 takes a new one), driven by this machine's input when isLocal; handed to the
    // collection and returned. Null for another index and for a runtime id in use.
    ServerObject* createPlayer(Level* level, float x, float y, int32_t characterIndex, int32_t runtimeId,
                               bool isLocal);

    // A diamond made while the game runs at the position with the runtime id its creator chose, handed
    // to the collection and returned; null for a runtime id in use.
    ServerDiamond* createDiamond(Level* level, const Vector2& position, int32_t runtimeId);
    // A diamond core of ENEMY_DIAMONDS_SPAWNED_ON_DEATH diamonds thrown at speed along angleDegrees,
    // caught up by catchUpTime seconds in its first update; handed to the collection and returned,
    // null for a runtime id in use.
    ServerDiamondCore* createDiamondCore(Level* level, const Vector2& position, float speed, float angleDegrees,
                                         int32_t runtimeId, float catchUpTime);

    // A gravity leak rising from spawnPosition under the runtime id its spawner chose, handed to the
    // collection and returned; null for a runtime id in use.
    ServerGravityLeak* createGravityLeak(Level* level, const Vector2& spawnPosition, float finalRadius,
                                         float growTime, const Vector2& acceleration, const Vector2& maxSpeed,
                                         bool collision, int32_t runtimeId);

    // The player character of character index 0, 1 or 2 once it has joined the world; null otherwise.
    ServerObject* getPlayer(int32_t index) const;
    // Removes every character of that index, live or still waiting to join. The messages of one frame
    // can make a character (a respawn) and remove it again (its death, the next respawn) before the
    // flush that lets it join, so removing only the one in the slot would leave it in the world.
    void removePlayers(int32_t index);
    // The present player characters in index order.
    PresentPlayers getPlayers() const;
    std::vector<ServerObject*> getObjects() const { return allObjects; }
    const std::vector<ServerObject*>& getObjectList() const { return allObjects; }
    // The objects of type 4 (fins), in order.
    std::vector<ServerObject*> getInhabitants() const;

    void onObjectRemoved(ServerObject* object) override;
    void onObjectAdded(ServerObject* object) override;

private:
    ServerObjectCollection* collection;
    std::array<ServerObject*, 3> players{};
    std::vector<ServerObject*> allObjects;
    std::array<Maker, 16> makers{};
    std::array<bool, 16> reportedEmpty{};
};
