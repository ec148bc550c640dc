#include "base/PMemory.h"

#include <cstdint>
#include <cstdlib>

namespace Ruviv {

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
