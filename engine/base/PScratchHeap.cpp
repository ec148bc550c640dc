/*
 * Hands out temporary memory by advancing an offset through power-of-two chunks, and takes it all
 * back at once. An allocation first searches the bins for a chunk already in use with enough room,
 * then takes one at or behind the cursor or creates one, and files the chunk again by what is
 * left. Chunks before the cursor were taken since the last reset and sit in a bin unless full;
 * those from the cursor on sit in none. Resetting therefore clears the bins and moves the cursor
 * back together.
 */
#include "base/PScratchHeap.h"

#include "base/PMemory.h"

#include <algorithm>

namespace Ruviv {

namespace {

size_t roundUpToPowerOfTwo(size_t v)
{
    return size_t{1} << ceilLog2(v);
}

} // namespace

PScratchHeap::PScratchHeap(size_t minimumChunk, size_t alignment) : alignment(roundUpToPowerOfTwo(alignment))
{
    // A chunk is a power of two at least as large as the alignment and the chunk record's
    // alignment, so the record behind the data and every rounded allocation stay aligned.
    minimumChunk = std::max({minimumChunk, this->alignment, alignof(Chunk), size_t{16}});
    this->minimumChunk = std::min(minimumChunk, kMaximumAllocation);
    // The exponent rounds the minimum up: 5000 gives 13, so the smallest chunk holds 8192 bytes.
    minimumChunkBits = ceilLog2(this->minimumChunk);
}

PScratchHeap::~PScratchHeap()
{
    destroy();
}

void* PScratchHeap::allocate(size_t n)
{
    if (n > kMaximumAllocation) {
        return nullptr;
    }
    const uint32_t bits = ceilLog2(n);
    uint32_t bin = bits;
    Chunk* chunk = nullptr;
    // Bin b holds chunks with more than 2^(b-1) and at most 2^b free bytes, so in the first bin
    // searched a chunk may still be too small: for n = 3000 that is bin 12, with 2049 to 4096
    // free. In the higher bins every chunk fits.
    while (bin < kBinCount && (chunk = findInBin(bin, n)) == nullptr) {
        ++bin;
    }
    if (chunk == nullptr) {
        chunk = takeChunk(n, bits);
        if (chunk == nullptr) {
            return nullptr;
        }
        bin = ceilLog2(chunk->capacity);
    }

    char* result = chunk->data + chunk->used;
    // used stays a multiple of the alignment and the capacity is one too, so the rounded size
    // still fits when n did.
    chunk->used += (n + alignment - 1) & ~(alignment - 1);
    const size_t freeBytes = chunk->capacity - chunk->used;
    // A full chunk must leave its bin here, because ceilLog2 gives 0 for 0 as well as for 1 and
    // would file it in bin 0. Otherwise it moves only when its bin changes: 100 bytes from a fresh
    // 4096 chunk aligned to 16 leave 3984, still bin 12; 2000 more leave 1984, bin 11.
    if (freeBytes == 0) {
        removeFromBin(chunk, bin);
    } else if (ceilLog2(freeBytes) != bin) {
        removeFromBin(chunk, bin);
        pushOnBin(chunk, ceilLog2(freeBytes));
    }
    return result;
}

PScratchHeap::Chunk* PScratchHeap::findInBin(uint32_t bin, size_t n) const
{
    for (Chunk* chunk = bins[bin]; chunk != nullptr; chunk = chunk->nextInBin) {
        if (chunk->capacity - chunk->used >= n) {
            return chunk;
        }
    }
    return nullptr;
}

PScratchHeap::Chunk* PScratchHeap::takeChunk(size_t n, uint32_t bits)
{
    // Chunks behind the cursor have not been used since the last reset. When the next one is too
    // small, a later one that is large enough is moved up to the cursor instead.
    Chunk* chunk = *cursor;
    if (chunk != nullptr && chunk->capacity < n) {
        for (Chunk** link = &chunk->nextInChain; *link != nullptr; link = &(*link)->nextInChain) {
            if ((*link)->capacity >= n) {
                Chunk* found = *link;
                *link = found->nextInChain;
                found->nextInChain = chunk;
                *cursor = found;
                chunk = found;
                break;
            }
        }
    }
    if (chunk != nullptr && chunk->capacity >= n) {
        // The offset left from before the last reset is cleared only now, when the chunk is taken
        // again.
        chunk->used = 0;
    } else {
        chunk = createChunk(std::max(bits, minimumChunkBits));
        if (chunk == nullptr) {
            return nullptr;
        }
        // The new chunk goes in front of the one that was too small, which stays behind the cursor
        // for a later, smaller request.
        chunk->nextInChain = *cursor;
        *cursor = chunk;
    }
    cursor = &chunk->nextInChain;
    pushOnBin(chunk, ceilLog2(chunk->capacity));
    return chunk;
}

PScratchHeap::Chunk* PScratchHeap::createChunk(uint32_t bits)
{
    const size_t capacity = size_t{1} << bits;
    char* data = static_cast<char*>(PMemory::allocateAligned(capacity + sizeof(Chunk), alignment));
    if (data == nullptr) {
        return nullptr;
    }
    // The data pointer is also the start of the heap block, so freeing it releases the record too;
    // the next link must be read before that.
    Chunk* chunk = reinterpret_cast<Chunk*>(data + capacity);
    *chunk = Chunk{data, nullptr, nullptr, 0, capacity};
    return chunk;
}

void PScratchHeap::pushOnBin(Chunk* chunk, uint32_t bin)
{
    chunk->nextInBin = bins[bin];
    bins[bin] = chunk;
}

void PScratchHeap::removeFromBin(Chunk* chunk, uint32_t bin)
{
    for (Chunk** link = &bins[bin]; *link != nullptr; link = &(*link)->nextInBin) {
        if (*link == chunk) {
            *link = chunk->nextInBin;
            chunk->nextInBin = nullptr;
            return;
        }
    }
}

void PScratchHeap::reset()
{
    std::fill(bins, bins + kBinCount, nullptr);
    if (firstChunk != nullptr) {
        // Only the first chunk is cleared here; the others are when takeChunk reaches them, so the
        // cost does not grow with the chain.
        firstChunk->used = 0;
    }
    cursor = &firstChunk;
}

void PScratchHeap::destroy()
{
    for (Chunk* chunk = firstChunk; chunk != nullptr;) {
        Chunk* next = chunk->nextInChain;
        PMemory::freeAligned(chunk->data);
        chunk = next;
    }
    std::fill(bins, bins + kBinCount, nullptr);
    firstChunk = nullptr;
    cursor = &firstChunk;
}

bool PScratchHeap::isConsistent() const
{
    for (uint32_t bin = 0; bin < kBinCount; ++bin) {
        for (const Chunk* chunk = bins[bin]; chunk != nullptr; chunk = chunk->nextInBin) {
            // A full chunk found in a bin counts as an error, even in bin 0.
            if (chunk->used >= chunk->capacity || ceilLog2(chunk->capacity - chunk->used) != bin) {
                return false;
            }
        }
    }
    return true;
}

uint32_t PScratchHeap::getChunkCount() const
{
    uint32_t count = 0;
    for (const Chunk* chunk = firstChunk; chunk != nullptr; chunk = chunk->nextInChain) {
        ++count;
    }
    return count;
}

size_t PScratchHeap::getChunkCapacity(uint32_t index) const
{
    const Chunk* chunk = firstChunk;
    for (; chunk != nullptr && index > 0; --index) {
        chunk = chunk->nextInChain;
    }
    return chunk != nullptr ? chunk->capacity : 0;
}

PScratchHeap& getGlobalScratchHeap()
{
    static PScratchHeap heap(4096, 16);
    return heap;
}

} // namespace Ruviv
