#pragma once

#include <cstdint>

namespace Ruviv {

// The buffer planner of the animation and modifier networks: a table of buffer slots, each identified by its
// index, that the planner hands out and takes back while it schedules the network. One thread at a time.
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

    // Decides whether a free buffer may serve a request.
    class PBufferAcceptance
    {
    public:
        virtual ~PBufferAcceptance() = default;
        virtual bool accept(int32_t bufferIndex, const PNetworkOptimizeBufferAllocator& allocator) const = 0;
    };

    PNetworkOptimizeBufferAllocator() = default;
    virtual ~PNetworkOptimizeBufferAllocator();
    PNetworkOptimizeBufferAllocator(const PNetworkOptimizeBufferAllocator&) = delete;
    PNetworkOptimizeBufferAllocator& operator=(const PNetworkOptimizeBufferAllocator&) = delete;

    uint32_t getCapacity() const { return capacity; }
    // Slot i, or null at or past the capacity.
    BufferSlot* getSlot(uint32_t i) { return i < capacity ? slots + i : nullptr; }
    const BufferSlot* getSlot(uint32_t i) const { return i < capacity ? slots + i : nullptr; }

    // A buffer for `size` units: the smallest free used buffer at least that large that `acceptance`
    // takes, else the largest free used buffer it takes, else the first never-used buffer; the
    // buffer is marked in use and its size raised to `size`. The table grows when nothing fits;
    // -1 when it cannot.
    int32_t allocate(uint32_t size, const PBufferAcceptance& acceptance);
    // Marks the buffer free (its size stays); nothing for an index out of range.
    void free(int32_t index);

    // Grows the table to getGrownCapacity(capacity) slots: the old slots keep their positions, the new
    // ones are {0, 0}. False when memory runs out or the table cannot grow (the table is unchanged).
    bool growSlotTable();

    // The capacity after one growth step, max(capacity + 16, 2 * capacity); false when the table's
    // byte size would not fit 32 bits.
    static bool getGrownCapacity(uint32_t capacity, uint32_t& grown);

private:
    BufferSlot* slots = nullptr;
    uint32_t capacity = 0;
    // Kept from the planner's original record; not read.
    int32_t reserved = -1;
};

} // namespace Ruviv
