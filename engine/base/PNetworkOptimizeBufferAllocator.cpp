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

} // namespace Ruviv
