#pragma once

#include <cstddef>

namespace Ruviv {

// Hands out small-block pool blocks for many small requests of one thread (the names of one load),
// cut one after the other from a block of the pool's largest size that it takes under one pool lock.
// Each block handed out is a pool block of its own: PSmallBlockPool::free, freeMany and
// PSmallBlockFreeBatch give it back like any other, in any order and on any thread. What the run has
// not handed out goes back to the pool when it takes its next block and when it is destroyed.
// One thread at a time; destroyed before the pool terminates.
class PSmallBlockRun
{
public:
    PSmallBlockRun() = default;
    // Gives back what was not handed out.
    ~PSmallBlockRun();
    PSmallBlockRun(const PSmallBlockRun&) = delete;
    PSmallBlockRun& operator=(const PSmallBlockRun&) = delete;

    // A block of at least n bytes, as PSmallBlockPool::allocate answers it (requests too large for
    // a pool block come from it); null when memory runs out. Free it with PSmallBlockPool::free.
    void* allocate(size_t n);

private:
    void giveBackRest();

    // The first unit not handed out, and the bytes from there to the end of the taken block: 0 or
    // at least the pool's smallest block.
    unsigned char* next = nullptr;
    size_t rest = 0;
};

} // namespace Ruviv
