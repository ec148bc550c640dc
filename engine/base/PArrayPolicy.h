#pragma once

#include "base/PMemory.h"

#include <cstddef>
#include <cstring>

namespace Ruviv {

// Element policies of the resize transaction of PArray and PCompactArray: how the storage of a new
// count is allocated and how elements are moved into it, initialised and finalised. An owner whose
// elements hold memory or links passes the policy of its class to setCount; the arrays themselves
// never know what an element owns. A policy is any type with these members (the plain-values
// policy below is the model; the others derive from it and replace what differs).
template <typename T> struct PArrayPlainValues
{
    // New storage of `bytes` bytes, later freed with PMemory::freeAligned; null when it cannot be had
    // (the resize then changes nothing).
    void* allocate(size_t bytes, size_t alignment) { return PMemory::allocateAligned(bytes, alignment); }
    // Element `from` of the old storage goes to `to` of the new one (kept elements, in index order).
    void move(T& from, T& to) { std::memcpy(static_cast<void*>(&to), &from, sizeof(T)); }
    // A new element at the end.
    void initialise(T& element) { std::memset(static_cast<void*>(&element), 0, sizeof(T)); }
    // An old element past the new count.
    void finalise(T&) {}
};

// Scratch elements: nothing is kept; the whole new storage is zero.
template <typename T> struct PArrayScratch : PArrayPlainValues<T>
{
    void move(T&, T& to) { this->initialise(to); }
};

// Elements that are owned texts (char*, from PMemory::allocate): moved as pointers, new ones null,
// dropped ones freed.
struct PArrayOwnedStrings : PArrayPlainValues<char*>
{
    void finalise(char*& text)
    {
        PMemory::freeAligned(text);
        text = nullptr;
    }
};

} // namespace Ruviv
