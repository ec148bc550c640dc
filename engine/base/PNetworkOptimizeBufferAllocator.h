#pragma once

#include <cstdint>

namespace Ruviv {

// The buffer planner of a modifier network: a table of buffer slots, each identified by its index,
// that the planner hands out and takes back while it schedules the network. One thread at a time.
class PNetworkOptimizeBufferAllocator
{
public:
    // One buffer slot; a new slot is unused and was never sized.
    struct BufferSlot
    {
        uint8_t inUse = 0;
        // High-water size in bytes; 0 for a slot that was never used.
        uint32_t size = 0;
    };

    PNetworkOptimizeBufferAllocator() = default;
    virtual ~PNetworkOptimizeBufferAllocator();
    PNetworkOptimizeBufferAllocator(const PNetworkOptimizeBufferAllocator&) = delete;
    PNetworkOptimizeBufferAllocator& operator=(const PNetworkOptimizeBufferAllocator&) = delete;

    uint32_t getCapacity() const { return capacity; }
    // Slot i, or null at or past the capacity.
    BufferSlot* getSlot(uint32_t i) { return i < capacity ? slots + i : nullptr; }
    const BufferSlot* getSlot(uint32_t i) const { return i < capacity ? slots + i : nullptr; }

    // Grows the table to getGrownCapacity(capacity) slots: the old slots keep their positions, the new
    // ones are {0, 0}. False when memory runs out or the table cannot grow (the table is unchanged).
    bool growSlotTable();

    // The capacity after one growth step, max(capacity + 16, 2 * capacity); false when the table's
    // byte size would not fit 32 bits.
    static bool getGrownCapacity(uint32_t capacity, uint32_t& grown);

private:
    BufferSlot* slots = nullptr;
    uint32_t capacity = 0;
};

} // namespace Ruviv
