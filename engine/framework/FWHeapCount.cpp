#include "framework/FWHeapCount.h"

#include <malloc.h>

#include <atomic>

namespace Ruviv {

namespace {

std::atomic<bool> counted{false};
std::atomic<uint64_t> allocations{0};

} // namespace

void setHeapCounted()
{
    counted.store(true);
}

bool isHeapCounted()
{
    return counted.load();
}

void countHeapAllocation()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
}

uint64_t getHeapAllocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

size_t getHeapBytesInUse()
{
    return mallinfo2().uordblks;
}

} // namespace Ruviv
