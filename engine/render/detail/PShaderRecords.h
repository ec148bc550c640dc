#pragma once

#include "base/PError.h"
#include "base/PMemory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Ruviv::detail {

// Resizes an array of plain records: the first min(n, count) move over, new ones are default
// records, dropped ones go through `destroy` (which frees what they own). 13 without memory, the
// array then unchanged.
template <typename T>
[[nodiscard]] PResult resizeRecords(T*& array, uint32_t& count, uint32_t n, void (*destroy)(T&))
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == count) {
        return PE_RESULT_NO_ERROR;
    }
    T* larger = nullptr;
    if (n > 0) {
        larger = static_cast<T*>(PMemory::allocate(size_t{n} * sizeof(T)));
        if (larger == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    const uint32_t kept = n < count ? n : count;
    if (kept > 0) {
        std::memcpy(static_cast<void*>(larger), array, size_t{kept} * sizeof(T));
    }
    for (uint32_t i = kept; i < n; ++i) {
        new (&larger[i]) T{};
    }
    for (uint32_t i = kept; i < count; ++i) {
        destroy(array[i]);
    }
    PMemory::freeAligned(array);
    array = larger;
    count = n;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::detail
