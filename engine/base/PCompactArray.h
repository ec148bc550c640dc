#pragma once

#include "base/PArrayPolicy.h"
#include "base/PError.h"
#include "base/PMemory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ruviv {

// An array that needs no heap block for zero or one element: {count, storage}, where the storage
// holds the only element itself while the count is 0 or 1, and a pointer to a heap block of count
// elements from 2 on. Elements are plain values as far as the array is concerned; an owner whose
// elements hold memory or links resizes with its element policy (PArrayPolicy.h) and finalises what
// is left before the array goes.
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

    // The resize transaction: the new storage (the storage field itself for n <= 1, else a heap
    // block) is had first, then the kept elements are moved into it with policy.move in index order,
    // new ones initialised and dropped ones finalised, and the old block is freed.
    // PE_RESULT_OUT_OF_MEMORY when the block cannot be allocated (nothing is touched).
    template <typename Policy> PResult setCount(uint32_t n, Policy& policy);
    // setCount with plain values: kept elements copied, new ones zero.
    PResult setCount(uint32_t n)
    {
        PArrayPlainValues<T> plain;
        return setCount(n, plain);
    }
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

template <typename T>
template <typename Policy>
PResult PCompactArray<T>::setCount(uint32_t n, Policy& policy)
{
    T* oldData = getData();
    const uint32_t oldCount = count;
    const bool oldInBlock = oldCount > 1;
    T* newData = reinterpret_cast<T*>(storage);
    if (n > 1) {
        newData = static_cast<T*>(policy.allocate(size_t(n) * sizeof(T), alignof(T)));
        if (newData == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    const uint32_t keptCount = oldCount < n ? oldCount : n;
    // While both lie in the storage field (0 or 1 element before and after) the kept element stays
    // where it is; moving from the block into the field overwrites the block pointer, which oldData
    // already holds.
    if (oldData != newData) {
        for (uint32_t i = 0; i < keptCount; ++i) {
            policy.move(oldData[i], newData[i]);
        }
    }
    for (uint32_t i = keptCount; i < n; ++i) {
        policy.initialise(newData[i]);
    }
    for (uint32_t i = n; i < oldCount; ++i) {
        policy.finalise(oldData[i]);
    }
    if (oldInBlock) {
        PMemory::freeAligned(oldData);
    }
    if (n > 1) {
        setBlock(newData);
    } else if (n == 0) {
        std::memset(storage, 0, sizeof(storage));
    }
    count = n;
    return PE_RESULT_NO_ERROR;
}

template <typename T> PResult PCompactArray<T>::grow(uint32_t n)
{
    return n > count ? setCount(n) : PE_RESULT_NO_ERROR;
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
