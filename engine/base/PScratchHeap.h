#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Number of bits needed for v - 1: 0 for 0 and 1, 12 for 4096, 13 for 4097. The bin of a chunk
// with v free bytes, and the power of two a chunk for v bytes is rounded up to.
constexpr uint32_t ceilLog2(size_t v)
{
    uint32_t bits = 0;
    for (size_t rest = v > 0 ? v - 1 : 0; rest != 0; rest >>= 1) {
        ++bits;
    }
    return bits;
}

// Bump allocation for temporary memory that is dropped as a whole: chunks of power-of-two size
// kept in one chain, filed in 32 bins by their free space, reset (not freed) between uses so the
// chunks are reused in chain order. Allocations are never freed one by one. Main thread only.
class PScratchHeap
{
public:
    // Number of bins: chunks with up to 2^31 free bytes.
    static constexpr uint32_t kBinCount = 32;
    // Largest single allocation.
    static constexpr size_t kMaximumAllocation = size_t{1} << (kBinCount - 1);

    // minimumChunk: the least chunk size (raised to the alignment and to 16 bytes; above 2^31 it
    // is cut to 2^31). alignment: a power of two every allocation starts at and is rounded up to.
    // No chunk is allocated yet.
    PScratchHeap(size_t minimumChunk, size_t alignment);
    ~PScratchHeap();
    PScratchHeap(const PScratchHeap&) = delete;
    PScratchHeap& operator=(const PScratchHeap&) = delete;

    // n bytes aligned to the alignment, valid until the next reset or destroy; null when the heap
    // is exhausted or n exceeds kMaximumAllocation.
    void* allocate(size_t n);
    // Makes every allocation invalid and readies all chunks for reuse; frees nothing.
    void reset();
    // Frees every chunk. The heap stays usable.
    void destroy();
    // Diagnostics: true when every chunk filed in a bin has free space whose ceilLog2 is the
    // bin's number.
    bool isConsistent() const;

    // Diagnostics: the chunks in chain order.
    uint32_t getChunkCount() const;
    // Capacity of chunk index (chain order); 0 past the end.
    size_t getChunkCapacity(uint32_t index) const;

private:
    // Placed directly behind the chunk's data, in the same heap block.
    struct Chunk
    {
        char* data;
        Chunk* nextInChain;
        Chunk* nextInBin;
        size_t used;
        size_t capacity;
    };

    Chunk* findInBin(uint32_t bin, size_t n) const;
    Chunk* takeChunk(size_t n, uint32_t bits);
    Chunk* createChunk(uint32_t bits);
    void pushOnBin(Chunk* chunk, uint32_t bin);
    void removeFromBin(Chunk* chunk, uint32_t bin);

    size_t minimumChunk;
    uint32_t minimumChunkBits;
    size_t alignment;
    Chunk* bins[kBinCount] = {};
    Chunk* firstChunk = nullptr;
    // The link after the last chunk used since the last reset (firstChunk's address after reset).
    Chunk** cursor = &firstChunk;
};

// The engine's global scratch heap (minimum chunk 4096, alignment 16): reset before each scene
// traversal for rendering, destroyed by engine terminate. Main thread only.
PScratchHeap& getGlobalScratchHeap();

} // namespace Ruviv
