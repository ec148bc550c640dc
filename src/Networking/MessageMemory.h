#pragma once

#include <cstddef>

// The memory of messages. Hundreds of messages are made and deleted each frame, a batch of a peer's
// state messages at a time, so the blocks of freed messages are kept for the next ones of their size
// class (16-byte steps up to 256 bytes) on the thread that freed them, up to a bound per class;
// larger messages, and every block once the thread's cache is gone, use the heap. Any thread: each
// thread has its own cache, given back to the heap when the thread ends.

// A block of at least size bytes, 16-byte aligned; throws std::bad_alloc as operator new does.
void* allocateMessageMemory(size_t size);
// Gives back a block allocateMessageMemory made for the same size; null is ignored.
void freeMessageMemory(void* block, size_t size) noexcept;
