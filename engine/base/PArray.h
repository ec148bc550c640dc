#pragma once

#include "base/PError.h"
#include "base/PMemory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ruviv {

template <typename T> class PArrayResize;

// The plain engine array: {count, data}, data a heap block of count records (null when the count is
// 0). Records are plain values (copied by bytes, new ones zero). Not internally locked.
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
    // Lowers the count to n without touching the block.
    void truncate(uint32_t n) { count = n < count ? n : count; }

private:
    friend class PArrayResize<T>;

    uint32_t count = 0;
    T* data = nullptr;
};

// One resize of a PArray in flight: prepare allocates the new block and copies the kept records; the
// caller may then fill the new records; commit (or the destructor) installs the block and the count in
// the array and frees the old block. Nothing changes when prepare failed or was never called.
template <typename T> class PArrayResize
{
public:
    explicit PArrayResize(PArray<T>& target) : target(target) {}
    ~PArrayResize() { commit(); }
    PArrayResize(const PArrayResize&) = delete;
    PArrayResize& operator=(const PArrayResize&) = delete;

    // Allocates n records (none for n = 0), copies the first min(old count, n) and zeroes the rest.
    // PE_RESULT_OUT_OF_MEMORY when the block cannot be allocated.
    PResult prepare(uint32_t n);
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

template <typename T> PResult PArrayResize<T>::prepare(uint32_t n)
{
    if (prepared) {
        PMemory::freeAligned(newData);
        newData = nullptr;
        prepared = false;
    }
    T* block = nullptr;
    if (n > 0) {
        block = static_cast<T*>(PMemory::allocateAligned(size_t(n) * sizeof(T), alignof(T)));
        if (block == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    keptCount = target.count < n ? target.count : n;
    if (keptCount > 0) {
        std::memcpy(block, target.data, size_t(keptCount) * sizeof(T));
    }
    if (n > keptCount) {
        std::memset(block + keptCount, 0, size_t(n - keptCount) * sizeof(T));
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
