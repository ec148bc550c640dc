#include "base/PSmallBlockRun.h"

#include "base/PSmallBlockPool.h"

#include <cstddef>

// The pool keeps no record of the blocks in use, only of the free ones, and a block in use is known
// by its size byte alone. So a block taken from the pool can be cut into blocks of its own by writing
// their size bytes: each one later frees and merges with its neighbours as if the pool had handed it
// out. Every piece, the rest given back included, is at least the pool's smallest block.

namespace Ruviv {

namespace {

constexpr size_t kUnit = PSmallBlockPool::kUnitSize;

} // namespace

PSmallBlockRun::~PSmallBlockRun()
{
    giveBackRest();
}

void* PSmallBlockRun::allocate(size_t n)
{
    if (n > PSmallBlockPool::kLargestPoolRequest) {
        return PSmallBlockPool::allocate(n);
    }
    size_t need = (n + 1 + kUnit - 1) & ~(kUnit - 1);
    if (need < PSmallBlockPool::kSmallestBlock) {
        need = PSmallBlockPool::kSmallestBlock;
    }
    if (need > rest) {
        giveBackRest();
        auto* block =
            static_cast<unsigned char*>(PSmallBlockPool::allocate(PSmallBlockPool::kLargestPoolRequest));
        if (block == nullptr) {
            return nullptr;
        }
        next = block - 1;
        rest = size_t(next[0]) * kUnit;
    }
    // A rest too small to be a block goes with this one.
    if (rest - need < PSmallBlockPool::kSmallestBlock) {
        need = rest;
    }
    unsigned char* start = next;
    start[0] = static_cast<unsigned char>(need / kUnit);
    next += need;
    rest -= need;
    return start + 1;
}

void PSmallBlockRun::giveBackRest()
{
    if (rest == 0) {
        return;
    }
    next[0] = static_cast<unsigned char>(rest / kUnit);
    PSmallBlockPool::free(next + 1);
    next = nullptr;
    rest = 0;
}

} // namespace Ruviv
