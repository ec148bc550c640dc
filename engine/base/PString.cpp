/*
 * Keeps a text in one pool block, with a length that counts the terminator and a capacity that may
 * be larger. Construction and growing appends ask for 128 spare bytes, so short appends that
 * follow are written in place. Appends grow through reserve, which returns no result, so a failure
 * shows only as an unchanged capacity.
 */
#include "base/PString.h"

#include "base/PSmallBlockPool.h"

#include <cstdint>
#include <cstring>

namespace Ruviv {

PString::PString(const char* text)
{
    if (text == nullptr) {
        return;
    }
    size_t size = std::strlen(text) + 1;
    if (size > UINT32_MAX - kGrowth) {
        return;
    }
    data = static_cast<char*>(PSmallBlockPool::allocate(size + kGrowth));
    if (data == nullptr) {
        return;
    }
    std::memcpy(data, text, size);
    length = static_cast<uint32_t>(size);
    capacity = static_cast<uint32_t>(size + kGrowth);
}

PString::~PString()
{
    PSmallBlockPool::free(data);
}

void PString::assign(const PString& other)
{
    // Without this check a self-assignment would free the source block before copying it.
    if (&other == this) {
        return;
    }
    PSmallBlockPool::free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
    if (other.capacity == 0) {
        return;
    }
    // Takes the source's capacity rather than its length, so the copy has the same spare room.
    data = static_cast<char*>(PSmallBlockPool::allocate(other.capacity));
    if (data == nullptr) {
        return;
    }
    std::memcpy(data, other.data, other.length);
    length = other.length;
    capacity = other.capacity;
}

void PString::append(const char* text)
{
    if (text == nullptr) {
        text = "NULL Pointer";
    }
    appendBytes(text, std::strlen(text));
}

void PString::appendBytes(const void* bytes, size_t n)
{
    // The new bytes go over the terminator, or at the start of the empty string.
    size_t textLength = length == 0 ? 0 : length - 1;
    if (n > UINT32_MAX - kGrowth - length) {
        return;
    }
    uint32_t needed = static_cast<uint32_t>(textLength + n + 1);
    if (needed > capacity) {
        // "abc" built by the constructor has length 4 and capacity 132; appending 130 bytes needs
        // 134, so 4 + 130 + 128 = 262 are reserved.
        reserve(static_cast<uint32_t>(length + n + kGrowth));
        if (needed > capacity) {
            return;
        }
    }
    if (n != 0) {
        std::memcpy(data + textLength, bytes, n);
    }
    data[textLength + n] = '\0';
    length = needed;
}

void PString::reserve(uint32_t newCapacity)
{
    if (newCapacity <= capacity) {
        return;
    }
    char* block = static_cast<char*>(PSmallBlockPool::allocate(newCapacity));
    if (block == nullptr) {
        return;
    }
    if (length != 0) {
        std::memcpy(block, data, length);
    }
    // The old block is freed only after its bytes are copied.
    PSmallBlockPool::free(data);
    data = block;
    capacity = newCapacity;
}

} // namespace Ruviv
