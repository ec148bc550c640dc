/*
 * Keeps the words in fixed-size chunks reached through a growing table of pointers. push adds a
 * chunk only when the size reaches the end of the last one, and pop just lowers the size, so later
 * pushes refill chunks already allocated.
 */
#include "core/detail/PSegmentedStack.h"

#include "base/PMemory.h"

#include <cstring>

namespace Ruviv::detail {

PSegmentedStack::~PSegmentedStack()
{
    for (uint32_t i = 0; i < chunkCount; ++i) {
        PMemory::freeAligned(chunks[i]);
    }
    PMemory::freeAligned(chunks);
}

bool PSegmentedStack::push(uint32_t word)
{
    // One more word would wrap size to 0.
    if (size == UINT32_MAX) {
        return false;
    }
    const uint32_t chunk = size / kChunkWords;
    // With one chunk, size 256 gives chunk 1, equal to chunkCount, so a second is needed.
    if (chunk == chunkCount) {
        if (chunkCount == chunkCapacity) {
            const uint32_t capacity = chunkCapacity == 0 ? 8 : chunkCapacity * 2;
            auto** grown = static_cast<uint32_t**>(PMemory::allocate(sizeof(uint32_t*) * capacity));
            if (grown == nullptr) {
                return false;
            }
            if (chunkCount != 0) {
                std::memcpy(grown, chunks, sizeof(uint32_t*) * chunkCount);
            }
            PMemory::freeAligned(chunks);
            chunks = grown;
            chunkCapacity = capacity;
        }
        auto* words = static_cast<uint32_t*>(PMemory::allocate(sizeof(uint32_t) * kChunkWords));
        if (words == nullptr) {
            return false;
        }
        // Counted only once allocated, so a failure leaves size and the existing chunks valid.
        chunks[chunkCount++] = words;
    }
    chunks[chunk][size % kChunkWords] = word;
    ++size;
    return true;
}

bool PSegmentedStack::pop(uint32_t& word)
{
    if (size == 0) {
        return false;
    }
    --size;
    word = get(size);
    return true;
}

} // namespace Ruviv::detail
