#pragma once

#include "base/PArrayPolicy.h"
#include "base/PError.h"
#include "base/PMemory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ruviv {

template <typename T> class PArrayResize;

// The plain engine array: {count, data}, data a heap block of count records (null when the count is
// 0). Records are plain values as far as the array is concerned; an owner whose records hold memory
// or links resizes with its element policy (PArrayPolicy.h) and finalises what is left before the
// array goes. Not internally locked.
template <typename T> class PArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "PArray holds plain values");

public:
    PArray() = default;
    ~PArray() { PMemory::freeAligned(data); }
    PArray(const PArray&) = delete;
    PArray& operator=(const PArray&) = delete;

    uint32_t getCount() const { return count; }
    T* getData() { return data; }
    const T* getData() const { return data; }
    // Record i, or null at or past the count.
    T* get(uint32_t i) { return i < count ? data + i : nullptr; }
    const T* get(uint32_t i) const { return i < count ? data + i : nullptr; }

    // Resizes to n records: the first min(count, n) are kept, the others zero. PE_RESULT_OUT_OF_MEMORY
    // when the new block cannot be allocated (the array is unchanged).
    PResult setCount(uint32_t n);
    // The same resize with an element policy: kept records are moved with policy.move in index
    // order, new ones initialised, dropped ones finalised; nothing is touched when the allocation
    // fails (PE_RESULT_OUT_OF_MEMORY).
    template <typename Policy> PResult setCount(uint32_t n, Policy& policy);
    // Lowers the count to n without touching the block.
    void truncate(uint32_t n) { count = n < count ? n : count; }

private:
    friend class PArrayResize<T>;

    uint32_t count = 0;
    T* data = nullptr;
};

// One resize of a PArray in flight: prepare allocates the new block and transfers the records with an
// element policy (the kept ones moved, new ones initialised, dropped ones finalised); the caller may
// then fill the new records; commit (or the destructor) installs the block and the count in the array
// and frees the old block. Nothing changes when prepare failed or was never called. A second prepare
// replaces the first; only the plain-values policy may prepare twice, since the others have moved
// ownership out of the old records by then.
template <typename T> class PArrayResize
{
public:
    explicit PArrayResize(PArray<T>& target) : target(target) {}
    ~PArrayResize() { commit(); }
    PArrayResize(const PArrayResize&) = delete;
    PArrayResize& operator=(const PArrayResize&) = delete;

    // Allocates n records (none for n = 0), copies the first min(old count, n) and zeroes the rest.
    // PE_RESULT_OUT_OF_MEMORY when the block cannot be allocated.
    PResult prepare(uint32_t n)
    {
        PArrayPlainValues<T> plain;
        return prepare(n, plain);
    }
    template <typename Policy> PResult prepare(uint32_t n, Policy& policy);
    // The records the array will hold after the commit (null for n = 0).
    T* getNewData() const { return newData; }
    uint32_t getKeptCount() const { return keptCount; }
    // Installs the prepared block in the array; nothing when not prepared or already committed.
    void commit();

private:
    PArray<T>& target;
    T* newData = nullptr;
    uint32_t newCount = 0;
    uint32_t keptCount = 0;
    bool prepared = false;
};

template <typename T> PResult PArray<T>::setCount(uint32_t n)
{
    PArrayResize<T> resize(*this);
    return resize.prepare(n);
}

template <typename T> template <typename Policy> PResult PArray<T>::setCount(uint32_t n, Policy& policy)
{
    PArrayResize<T> resize(*this);
    return resize.prepare(n, policy);
}

template <typename T> template <typename Policy> PResult PArrayResize<T>::prepare(uint32_t n, Policy& policy)
{
    if (prepared) {
        PMemory::freeAligned(newData);
        newData = nullptr;
        prepared = false;
    }
    T* block = nullptr;
    if (n > 0) {
        block = static_cast<T*>(policy.allocate(size_t(n) * sizeof(T), alignof(T)));
        if (block == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    keptCount = target.count < n ? target.count : n;
    for (uint32_t i = 0; i < keptCount; ++i) {
        policy.move(target.data[i], block[i]);
    }
    for (uint32_t i = keptCount; i < n; ++i) {
        policy.initialise(block[i]);
    }
    for (uint32_t i = n; i < target.count; ++i) {
        policy.finalise(target.data[i]);
    }
    newData = block;
    newCount = n;
    prepared = true;
    return PE_RESULT_NO_ERROR;
}

template <typename T> void PArrayResize<T>::commit()
{
    if (!prepared) {
        return;
    }
    PMemory::freeAligned(target.data);
    target.data = newData;
    target.count = newCount;
    newData = nullptr;
    prepared = false;
}

} // namespace Ruviv
