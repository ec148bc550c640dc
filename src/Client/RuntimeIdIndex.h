#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ClientObject;

// The client objects by runtime id in one flat table (open addressing, linear probing), so that a
// state message finds its object in memory next to the other ids rather than in a node of its own.
// An id is held at most once; objects are never null.
class RuntimeIdIndex
{
public:
    // The object with that id, or null.
    ClientObject* find(uint32_t runtimeId) const
    {
        if (slots.empty()) {
            return nullptr;
        }
        for (size_t i = home(runtimeId);; i = (i + 1) & mask()) {
            const Slot& slot = slots[i];
            if (slot.object == nullptr || slot.runtimeId == runtimeId) {
                return slot.object;
            }
        }
    }
    // Holds the object under the id unless the id is held already; false then.
    bool insert(uint32_t runtimeId, ClientObject* object);
    // Forgets the id; false when it was not held.
    bool erase(uint32_t runtimeId);
    void clear();
    size_t size() const { return count; }

private:
    struct Slot
    {
        uint32_t runtimeId = 0;
        ClientObject* object = nullptr;
    };

    // Fibonacci hashing: consecutive ids land far apart, ids in strides do not pile up.
    size_t home(uint32_t runtimeId) const { return size_t((runtimeId * 2654435769u) >> shift); }
    size_t mask() const { return slots.size() - 1; }
    void grow();

    // A power of two in size, at most half full.
    std::vector<Slot> slots;
    uint32_t shift = 32;
    size_t count = 0;
};
