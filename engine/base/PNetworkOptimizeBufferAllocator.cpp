/*
 * Keeps a growable table of reusable buffer slots and hands them out by index. A request runs
 * through up to three searches over the free slots, and the table grows only when all of them come
 * up empty. Release clears just the in-use mark, so the size a slot has reached steers later
 * requests. Growth moves the table: indices stay valid, slot pointers do not.
 */
#include "base/PNetworkOptimizeBufferAllocator.h"

#include "base/PMemory.h"

#include <algorithm>
#include <new>

namespace Ruviv {

PNetworkOptimizeBufferAllocator::~PNetworkOptimizeBufferAllocator()
{
    PMemory::freeAligned(slots);
}

bool PNetworkOptimizeBufferAllocator::getGrownCapacity(uint32_t capacity, uint32_t& grown)
{
    // Gives 16, 32, 64 and so on from an empty table; the 64-bit arithmetic keeps the doubling
    // from wrapping before the size test.
    uint64_t next = std::max<uint64_t>(uint64_t(capacity) + 16, uint64_t(capacity) * 2);
    if (next * sizeof(BufferSlot) > UINT32_MAX) {
        return false;
    }
    grown = static_cast<uint32_t>(next);
    return true;
}

bool PNetworkOptimizeBufferAllocator::growSlotTable()
{
    uint32_t grown = 0;
    if (!getGrownCapacity(capacity, grown)) {
        return false;
    }
    void* memory = PMemory::allocate(size_t(grown) * sizeof(BufferSlot));
    if (memory == nullptr) {
        return false;
    }
    BufferSlot* table = static_cast<BufferSlot*>(memory);
    for (uint32_t i = 0; i < grown; ++i) {
        new (table + i) BufferSlot(i < capacity ? slots[i] : BufferSlot{});
    }
    PMemory::freeAligned(slots);
    slots = table;
    capacity = grown;
    return true;
}

// Best fit first; the acceptance is asked only about a buffer that would beat the best so far, so
// among equal sizes the lowest index wins.
int32_t PNetworkOptimizeBufferAllocator::allocate(uint32_t size, const PBufferAcceptance& acceptance)
{
    // With free sizes 100, 60 and 40, a request for 50 takes the 60; a request for 200 fits none,
    // so the 100 is taken and raised to 200. A second round always succeeds, since growth adds
    // never-used slots and those need no acceptance.
    for (;;) {
        int32_t found = -1;
        for (uint32_t i = 0; i < capacity; ++i) {
            const BufferSlot& slot = slots[i];
            if (slot.inUse == 0 && slot.size != 0 && slot.size >= size &&
                (found < 0 || slot.size < slots[found].size) && acceptance.accept(int32_t(i), *this)) {
                found = int32_t(i);
            }
        }
        const bool fitted = found >= 0;
        for (uint32_t i = 0; !fitted && i < capacity; ++i) {
            const BufferSlot& slot = slots[i];
            if (slot.inUse == 0 && slot.size != 0 && (found < 0 || slot.size > slots[found].size) &&
                acceptance.accept(int32_t(i), *this)) {
                found = int32_t(i);
            }
        }
        for (uint32_t i = 0; found < 0 && i < capacity; ++i) {
            if (slots[i].inUse == 0 && slots[i].size == 0) {
                found = int32_t(i);
            }
        }
        if (found >= 0) {
            slots[found].inUse = 1;
            slots[found].size = std::max(slots[found].size, size);
            return found;
        }
        if (!growSlotTable()) {
            return -1;
        }
    }
}

// Freeing a slot twice has no further effect.
void PNetworkOptimizeBufferAllocator::free(int32_t index)
{
    if (index >= 0 && uint32_t(index) < capacity) {
        slots[index].inUse = 0;
    }
}

} // namespace Ruviv
