/*
 * Stores ids in a table kept at most half full, so that a probe which misses its id ends at an
 * empty slot. insert makes room before it probes, and erase closes the gap it leaves instead of
 * marking it.
 */
#include "Client/RuntimeIdIndex.h"

namespace {

constexpr uint32_t kFirstBits = 6;

} // namespace

bool RuntimeIdIndex::insert(uint32_t runtimeId, ClientObject* object)
{
    // An empty table grows here as well (2 > 0). With 64 slots the 33rd entry triggers it, 66 >
    // 64.
    if ((count + 1) * 2 > slots.size()) {
        grow();
    }
    size_t i = home(runtimeId);
    while (slots[i].object != nullptr) {
        if (slots[i].runtimeId == runtimeId) {
            return false;
        }
        i = (i + 1) & mask();
    }
    slots[i] = Slot{runtimeId, object};
    ++count;
    return true;
}

bool RuntimeIdIndex::erase(uint32_t runtimeId)
{
    if (slots.empty()) {
        return false;
    }
    size_t hole = home(runtimeId);
    while (slots[hole].runtimeId != runtimeId || slots[hole].object == nullptr) {
        if (slots[hole].object == nullptr) {
            return false;
        }
        hole = (hole + 1) & mask();
    }
    // Backward shift: every later entry of the run whose home is not between the hole and itself
    // moves into the hole, so that no probe meets an empty slot before its id.
    for (size_t i = (hole + 1) & mask(); slots[i].object != nullptr; i = (i + 1) & mask()) {
        // The mask makes distances wrap. With 64 slots, a hole at 62 and an entry at 1, home 63
        // gives 2 against 3 and the entry stays; home 62 gives 3 against 3 and it moves.
        const size_t distanceFromHome = (i - home(slots[i].runtimeId)) & mask();
        const size_t distanceFromHole = (i - hole) & mask();
        if (distanceFromHome >= distanceFromHole) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole] = Slot{};
    --count;
    return true;
}

void RuntimeIdIndex::clear()
{
    slots.clear();
    shift = 32;
    count = 0;
}

void RuntimeIdIndex::grow()
{
    std::vector<Slot> old;
    old.swap(slots);
    // 32 - shift is the present bit count, so one more bit doubles the table.
    const uint32_t bits = old.empty() ? kFirstBits : 32 - shift + 1;
    slots.assign(size_t(1) << bits, Slot{});
    shift = 32 - bits;
    count = 0;
    for (const Slot& slot : old) {
        if (slot.object != nullptr) {
            insert(slot.runtimeId, slot.object);
        }
    }
}
