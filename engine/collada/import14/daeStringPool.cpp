/*
 * Hands out string space by advancing a write position through the newest block, and starts
 * another block when the room left is too small. The blocks form a chain from newest to oldest,
 * which freeAll walks to release them. The chain head and the two positions are shared by every
 * caller without a lock here.
 */
#include "collada/import14/daeStringPool.h"

#include "base/PMemory.h"

#include <cstring>

namespace Ruviv {

namespace {

// A block: the link to the block allocated before it, then its space.
struct PoolBlock
{
    PoolBlock* previous;
};

PoolBlock* newestBlock = nullptr;
char* writePosition = nullptr;
char* endPosition = nullptr;

// A new block of at least n bytes of space, linked in front of the others.
bool startBlock(size_t n)
{
    const size_t space = n > daeStringPool::kBlockSize ? n : daeStringPool::kBlockSize;
    auto* block = static_cast<PoolBlock*>(PMemory::allocate(sizeof(PoolBlock) + space));
    if (block == nullptr) {
        return false;
    }
    block->previous = newestBlock;
    newestBlock = block;
    writePosition = reinterpret_cast<char*>(block + 1);
    endPosition = writePosition + space;
    return true;
}

} // namespace

void daeStringPool::reset()
{
    // Equal null positions mean no room, so the next request for a byte or more starts a block.
    writePosition = nullptr;
    endPosition = nullptr;
}

void* daeStringPool::allocate(size_t n)
{
    // With 100 bytes left, a request for 101 abandons them.
    if (static_cast<size_t>(endPosition - writePosition) < n && !startBlock(n)) {
        return nullptr;
    }
    void* space = writePosition;
    writePosition += n;
    return space;
}

const char* daeStringPool::copyString(const char* text)
{
    return text != nullptr ? copyString(text, std::strlen(text)) : nullptr;
}

const char* daeStringPool::copyString(const char* text, size_t n)
{
    if (n == 0) {
        return nullptr;
    }
    char* copy = static_cast<char*>(allocate(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

void daeStringPool::freeAll()
{
    while (newestBlock != nullptr) {
        PoolBlock* previous = newestBlock->previous;
        PMemory::freeAligned(newestBlock);
        newestBlock = previous;
    }
    reset();
}

} // namespace Ruviv
