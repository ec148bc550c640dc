#pragma once

#include "Client/ClientObjectListener.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The filled player slots, in slot order, held in place: a list made every frame without an allocation.
class PresentClientPlayers
{
public:
    ClientObject* const* begin() const { return items.data(); }
    ClientObject* const* end() const { return items.data() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::vector<ClientObject*> toVector() const { return {begin(), end()}; }

private:
    friend class ClientObjectCollectionListener;
    std::array<ClientObject*, 3> items{};
    size_t count = 0;
};

// The client world's own listener on its object list: keeps the player characters by character index
// (0 Pim, 1 Lox, 2 Wuz), every object in the order added, every player character in the order added
// and the gravity leaks, for lookups by the rest of the program. Owns none of them. Main thread only.
class ClientObjectCollectionListener : public IClientObjectListener
{
public:
    void onRemoved(ClientObject* object) override;
    void onAdded(ClientObject* object) override;

    // Slot 0 for index 0, slot 1 for index 1, slot 2 for any other index; null when empty.
    ClientObject* getPlayer(int32_t index) const;
    // The filled slots in slot order.
    PresentClientPlayers getPlayers() const;
    // The first object of that runtime id, or null.
    ClientObject* findObject(uint32_t runtimeId) const;
    const std::vector<ClientObject*>& getObjects() const { return objects; }
    // The objects of type Tuk in the order of getObjects, whatever their slots.
    const std::vector<ClientObject*>& getCharacters() const { return characters; }
    const std::vector<ClientObject*>& getGravityLeaks() const { return gravityLeaks; }

private:
    std::array<ClientObject*, 3> players{};
    std::vector<ClientObject*> objects;
    std::vector<ClientObject*> characters;
    std::vector<ClientObject*> gravityLeaks;
};
