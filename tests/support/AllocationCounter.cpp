/*
 * Replaces the global operator new and delete with malloc and free, adding one to a shared atomic
 * counter for each request to allocate. A caller reads the count before and after a stretch of
 * code and compares the two.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every scalar and array allocation of the program is counted, so a test or a benchmark can see
// whether a stretch of frames allocates.
namespace {
std::atomic<uint64_t> allocations{0};

void* countedAllocation(std::size_t size)
{
    // Relaxed order is enough because the count guards no other memory. It is raised before
    // malloc, so a failed request counts too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

namespace TestSupport {

uint64_t allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

} // namespace TestSupport

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    // Forwards to the scalar form, which does the counting, so one array request adds one.
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
