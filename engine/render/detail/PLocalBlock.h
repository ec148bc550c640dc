#pragma once

#include "base/PError.h"
#include "base/PMemory.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PParser;
struct PDataType;

namespace detail {

// Alignment and spare bytes of every block of local render data.
constexpr size_t kLocalBlockAlignment = 128;
constexpr size_t kLocalBlockSpare = 16;

// A block of `bytes` bytes (plus the spare ones) at the local-data alignment; null without memory.
// Freed with PMemory::freeAligned (the core local-data manager does that).
void* allocateLocalBlock(size_t bytes);

// Reads `count` elements of `dataType` from the parser's current data into a new local block. The
// block is made whole when the parser's stream knows it has that many bytes left, and otherwise
// grows as the elements arrive: a count a damaged file overstates costs no more memory than the
// file holds before the read fails. `block` is set only on success; the caller owns it. 13
// without memory, else the parser's result.
[[nodiscard]] PResult readLocalBlock(PParser& parser, const PDataType* dataType, uint64_t count, uint8_t*& block);

// Steps the parser on `steps` times (with element ends); the parser's failure, or 6 with a line
// naming `what` and `name` when the data ends first.
[[nodiscard]] PResult advance(PParser& parser, uint32_t steps, const char* what, const char* name);

} // namespace detail

} // namespace Ruviv

namespace Ruviv::detail {

// An array of plain values that grows by doubling as a load appends what it reads, so that a
// count from a file is never allocated before the file has shown that much. Frees what it holds
// unless the caller takes it.
template <typename T> class PGrowingArray
{
public:
    PGrowingArray() = default;
    ~PGrowingArray() { PMemory::freeAligned(data); }
    PGrowingArray(const PGrowingArray&) = delete;
    PGrowingArray& operator=(const PGrowingArray&) = delete;

    // False without memory (the array is unchanged).
    [[nodiscard]] bool append(const T& value)
    {
        if (count == capacity && !grow()) {
            return false;
        }
        data[count++] = value;
        return true;
    }
    uint32_t getCount() const { return count; }
    T* getData() const { return data; }
    T& operator[](uint32_t i) const { return data[i]; }

private:
    bool grow();

    T* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

template <typename T> bool PGrowingArray<T>::grow()
{
    const uint32_t grown = capacity == 0 ? 16 : (capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2);
    if (grown == capacity) {
        return false;
    }
    auto* larger = static_cast<T*>(PMemory::allocate(size_t{grown} * sizeof(T)));
    if (larger == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        larger[i] = data[i];
    }
    PMemory::freeAligned(data);
    data = larger;
    capacity = grown;
    return true;
}

} // namespace Ruviv::detail
