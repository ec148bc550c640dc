#pragma once

#include <cstddef>
#include <string>

// The memory of messages. Hundreds of messages are made and deleted each frame, a batch of a peer's
// state messages at a time, so the blocks of freed messages are kept for the next ones of their size
// class (16-byte steps up to 256 bytes) on the thread that freed them, up to a bound per class;
// larger messages, and every block once the thread's cache is gone, use the heap. Any thread: each
// thread has its own cache, given back to the heap when the thread ends.

// A block of at least size bytes, 16-byte aligned; throws std::bad_alloc as operator new does.
void* allocateMessageMemory(size_t size);
// Gives back a block allocateMessageMemory made for the same size; null is ignored.
void freeMessageMemory(void* block, size_t size) noexcept;

// An allocator over the same blocks, for what a message holds besides itself: a message made every
// frame whose text is longer than a string keeps inside itself then takes no allocation of the heap.
template <class T>
struct MessageAllocator
{
    using value_type = T;

    MessageAllocator() = default;
    template <class U>
    MessageAllocator(const MessageAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(allocateMessageMemory(count * sizeof(T))); }
    void deallocate(T* block, size_t count) noexcept { freeMessageMemory(block, count * sizeof(T)); }
    template <class U>
    bool operator==(const MessageAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Text a message holds: a std::string in all but its allocator, assigned from and compared with
// std::string through std::string_view.
using MessageString = std::basic_string<char, std::char_traits<char>, MessageAllocator<char>>;
