#include "framework/FWHeapCount.h"

#include <malloc.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define RUVIV_HEAP_IS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVIV_HEAP_IS_SANITIZED 1
#endif
#endif
#if defined(RUVIV_HEAP_IS_SANITIZED)
// The sanitizer runtime's account of its heap (declared in its allocator interface header, which
// g++ does not install).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Ruviv {

namespace {

std::atomic<bool> counted{false};
std::atomic<uint64_t> allocations{0};
// Blocks the watches of the open frame saw allocated, and the frames closed with any.
uint64_t frameAllocations = 0;
uint64_t allocatingFrames = 0;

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

HeapFrameWatch::HeapFrameWatch() : start(getHeapAllocationCount()) {}

HeapFrameWatch::~HeapFrameWatch()
{
    frameAllocations += getHeapAllocationCount() - start;
}

void closeHeapFrame()
{
    if (frameAllocations != 0) {
        ++allocatingFrames;
    }
    frameAllocations = 0;
}

uint64_t getHeapAllocatingFrameCount()
{
    return allocatingFrames;
}

size_t getHeapBytesInUse()
{
#if defined(RUVIV_HEAP_IS_SANITIZED)
    // The address sanitizer's allocator serves every block; the C library's heap holds none of them.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace Ruviv
