#pragma once

#include "base/PError.h"
#include "base/PMemory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ruviv {

// An array that needs no heap block for zero or one element: {count, storage}, where the storage
// holds the only element itself while the count is 0 or 1, and a pointer to a heap block of count
// elements from 2 on. Elements are plain values (copied by bytes, new ones zero); an owner whose
// elements hold memory or links finalises them before shrinking or destroying the array.
// Not internally locked.
template <typename T> class PCompactArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "PCompactArray holds plain values");

public:
    PCompactArray() = default;
    ~PCompactArray();
    PCompactArray(const PCompactArray&) = delete;
    PCompactArray& operator=(const PCompactArray&) = delete;

    uint32_t getCount() const { return count; }
    // The first element: the storage itself while the count is 0 or 1, else the heap block.
    T* getData() { return count <= 1 ? reinterpret_cast<T*>(storage) : getBlock(); }
    const T* getData() const { return const_cast<PCompactArray*>(this)->getData(); }
    // Element i, or null at or past the count.
    T* get(uint32_t i) { return i < count ? getData() + i : nullptr; }
    const T* get(uint32_t i) const { return i < count ? getData() + i : nullptr; }

    // Raises the count to n; the new elements are zero. PE_RESULT_OUT_OF_MEMORY when the heap block
    // cannot be allocated (the array is unchanged). Nothing happens when n is not above the count.
    PResult grow(uint32_t n);
    // Lowers the count to n; going from two or more elements to at most one moves the first element
    // back into the storage and frees the block. Nothing happens when n is not below the count.
    void shrink(uint32_t n);

private:
    static constexpr size_t kStorageSize = sizeof(T) > sizeof(T*) ? sizeof(T) : sizeof(T*);

    T* getBlock() const;
    void setBlock(T* block);

    uint32_t count = 0;
    alignas(T) alignas(T*) unsigned char storage[kStorageSize] = {};
};

template <typename T> PCompactArray<T>::~PCompactArray()
{
    if (count > 1) {
        PMemory::freeAligned(getBlock());
    }
}

template <typename T> T* PCompactArray<T>::getBlock() const
{
    T* block;
    std::memcpy(&block, storage, sizeof(block));
    return block;
}

template <typename T> void PCompactArray<T>::setBlock(T* block)
{
    std::memcpy(storage, &block, sizeof(block));
}

template <typename T> PResult PCompactArray<T>::grow(uint32_t n)
{
    if (n <= count) {
        return PE_RESULT_NO_ERROR;
    }
    if (n == 1) {
        std::memset(storage, 0, sizeof(storage));
        count = 1;
        return PE_RESULT_NO_ERROR;
    }
    T* block = static_cast<T*>(PMemory::allocateAligned(size_t(n) * sizeof(T), alignof(T)));
    if (block == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(block, getData(), size_t(count) * sizeof(T));
    std::memset(block + count, 0, size_t(n - count) * sizeof(T));
    if (count > 1) {
        PMemory::freeAligned(getBlock());
    }
    setBlock(block);
    count = n;
    return PE_RESULT_NO_ERROR;
}

template <typename T> void PCompactArray<T>::shrink(uint32_t n)
{
    if (n >= count) {
        return;
    }
    if (count > 1 && n <= 1) {
        T* block = getBlock();
        std::memset(storage, 0, sizeof(storage));
        if (n == 1) {
            std::memcpy(storage, block, sizeof(T));
        }
        PMemory::freeAligned(block);
    }
    count = n;
}

} // namespace Ruviv
