#include "Networking/MessageMemory.h"

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <new>

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClassCount = 16;
constexpr size_t kLargestPooled = kGranule * kClassCount;
// Blocks kept per class: more than the messages of a few full batches, at most 256 KiB per class.
constexpr uint32_t kMaxKept = 1024;

// Trivially destructible, so it is usable while the thread's other objects are destroyed: closed
// then sends every block to the heap.
struct Cache
{
    void* heads[kClassCount];
    uint32_t counts[kClassCount];
    bool armed;
    bool closed;
};

thread_local Cache cache;

size_t classOf(size_t size)
{
    return (size + kGranule - 1) / kGranule - 1;
}

size_t classBytes(size_t index)
{
    return (index + 1) * kGranule;
}

// A kept block links to the next kept block of its class through its last word. The rest of it is
// poisoned for the address sanitizer, so a message used after its delete (its first word, where a
// call finds its class) is still caught; the link stays readable so the leak checker, which does not
// follow pointers in poisoned memory, still sees every kept block.
void** linkOf(void* block, size_t index)
{
    return reinterpret_cast<void**>(static_cast<char*>(block) + classBytes(index) - sizeof(void*));
}

void* pop(size_t index)
{
    void* block = cache.heads[index];
    if (block != nullptr) {
        ASAN_UNPOISON_MEMORY_REGION(block, classBytes(index));
        cache.heads[index] = *linkOf(block, index);
        --cache.counts[index];
    }
    return block;
}

// Gives the thread's kept blocks back when the thread ends.
struct Releaser
{
    ~Releaser()
    {
        cache.closed = true;
        for (size_t index = 0; index < kClassCount; ++index) {
            while (void* block = pop(index)) {
                ::operator delete(block);
            }
        }
    }
};

void arm()
{
    static thread_local Releaser releaser;
    (void)releaser;
    cache.armed = true;
}

} // namespace

void* allocateMessageMemory(size_t size)
{
    if (size == 0 || size > kLargestPooled) {
        return ::operator new(size);
    }
    // A thread keeps blocks only once its releaser exists, which it makes with its first block: a
    // thread whose first free came while it ends (a static destructor at exit) would otherwise keep
    // blocks that nothing gives back.
    if (!cache.armed) {
        arm();
    }
    const size_t index = classOf(size);
    if (void* block = pop(index)) {
        return block;
    }
    return ::operator new(classBytes(index));
}

void freeMessageMemory(void* block, size_t size) noexcept
{
    if (block == nullptr) {
        return;
    }
    const size_t index = classOf(size);
    if (size == 0 || size > kLargestPooled || !cache.armed || cache.closed || cache.counts[index] >= kMaxKept) {
        ::operator delete(block);
        return;
    }
    *linkOf(block, index) = cache.heads[index];
    cache.heads[index] = block;
    ++cache.counts[index];
    ASAN_POISON_MEMORY_REGION(block, classBytes(index) - sizeof(void*));
}
