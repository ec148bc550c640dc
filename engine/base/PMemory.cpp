#include "base/PMemory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

namespace Ruviv {

namespace {

// Blocks up to this size come from the heap rather than from mappings of their own.
constexpr int kLargestHeapBlock = 32 << 20;

// The engine heap keeps the memory it frees: blocks up to kLargestHeapBlock come from the heap and
// the heap is never trimmed, so the data of a database loaded after another was unloaded land in
// pages already touched. The first touch of a fresh page costs far more than copying it (the
// kernel clears it, and a virtual machine's host may first have to back it).
const bool gKeepsFreedMemory = mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1 &&
                               mallopt(M_TRIM_THRESHOLD, INT32_MAX) == 1;

} // namespace

void* PMemory::allocateAligned(size_t n, size_t alignment)
{
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    // Room for the alignment step and for the malloc pointer kept in the word below the block.
    size_t extra = alignment + sizeof(void*);
    if (n > SIZE_MAX - extra) {
        return nullptr;
    }
    void* raw = std::malloc(n + extra);
    if (raw == nullptr) {
        return nullptr;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    uintptr_t aligned = (start + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void PMemory::freeAligned(void* p)
{
    if (p != nullptr) {
        std::free(static_cast<void**>(p)[-1]);
    }
}

} // namespace Ruviv
