#include "base/PFrameAllocator.h"

#include "base/PMemory.h"

#include <algorithm>
#include <cstdint>

namespace Ruviv {

namespace {

// Allocations are handed out in steps of this many bytes, each aligned to it.
constexpr size_t kStep = 16;
// Frames that must begin after a chunk's last use before it is handed out again.
constexpr uint32_t kReuseDistance = 4;
// Stamp distance of a fresh chunk, so that it can be reused at once.
constexpr uint32_t kFreshStamp = 16;

// The start of every chunk; its data follows, aligned to kStep. The ring's head record is one of
// these without data.
struct alignas(kStep) ChunkHeader
{
    uint32_t frame;
    ChunkHeader* previous;
    ChunkHeader* next;
    char* end;
    char* current;
};

struct FrameAllocator
{
    ChunkHeader head{0, &head, &head, nullptr, nullptr};
    ChunkHeader* current = &head;
    uint32_t frame = 0;
    size_t defaultChunkSize = 16384;
    size_t totalSize = 0;
    void* lastAllocation = nullptr;
    size_t lastSize = 0;
    // Not reset by initialise: see getFrameAllocationEpoch.
    uint64_t epoch = 0;
};

FrameAllocator frames;

char* dataOf(ChunkHeader* chunk)
{
    return reinterpret_cast<char*>(chunk + 1);
}

size_t dataSize(const ChunkHeader* chunk)
{
    return static_cast<size_t>(chunk->end - reinterpret_cast<const char*>(chunk + 1));
}

size_t sizeOf(const ChunkHeader* chunk)
{
    return static_cast<size_t>(chunk->end - reinterpret_cast<const char*>(chunk));
}

// Rounds n up to kStep; false when that overflows or no chunk could hold it.
bool roundToStep(size_t n, size_t& rounded)
{
    if (n > SIZE_MAX - sizeof(ChunkHeader) - kStep) {
        return false;
    }
    rounded = (n + kStep - 1) & ~(kStep - 1);
    return true;
}

bool isReusable(const ChunkHeader* chunk, size_t s)
{
    return chunk != &frames.head && frames.frame - chunk->frame >= kReuseDistance && dataSize(chunk) >= s;
}

void* takeFromCurrent(size_t s)
{
    ChunkHeader* chunk = frames.current;
    if (chunk == &frames.head || static_cast<size_t>(chunk->end - chunk->current) < s) {
        return nullptr;
    }
    void* result = chunk->current;
    chunk->current += s;
    return result;
}

// Moves to a chunk that holds s bytes for the current frame: the next one in the ring when it may
// be reused, else a new one linked in before it. When no chunk can be allocated the head becomes
// current, so nothing is handed out of a chunk whose stamp is not the current frame.
PResult startChunk(size_t s)
{
    const size_t chunkSize = std::max(s + sizeof(ChunkHeader), frames.defaultChunkSize);
    frames.current = frames.current->next;
    if (frames.current == &frames.head) {
        frames.current = frames.head.next;
    }
    for (;;) {
        ChunkHeader* chunk = frames.current;
        if (isReusable(chunk, s)) {
            chunk->current = dataOf(chunk);
            chunk->frame = frames.frame;
            return PE_RESULT_NO_ERROR;
        }
        ChunkHeader* fresh = static_cast<ChunkHeader*>(PMemory::allocate(chunkSize));
        if (fresh == nullptr) {
            frames.current = &frames.head;
            return PE_RESULT_OUT_OF_MEMORY;
        }
        fresh->frame = frames.frame - kFreshStamp;
        fresh->end = reinterpret_cast<char*>(fresh) + chunkSize;
        fresh->current = dataOf(fresh);
        fresh->next = chunk;
        fresh->previous = chunk->previous;
        chunk->previous->next = fresh;
        chunk->previous = fresh;
        frames.current = fresh;
        frames.totalSize += chunkSize;
    }
}

void unlinkAndFree(ChunkHeader* chunk)
{
    chunk->previous->next = chunk->next;
    chunk->next->previous = chunk->previous;
    frames.totalSize -= sizeOf(chunk);
    PMemory::freeAligned(chunk);
}

} // namespace

PResult initialiseFrameAllocator(size_t defaultChunkSize)
{
    terminateFrameAllocator();
    frames.frame = 0;
    frames.defaultChunkSize = defaultChunkSize;
    return startChunk(0);
}

void beginFrameAllocation()
{
    ++frames.frame;
    ++frames.epoch;
    frames.lastAllocation = nullptr;
    frames.lastSize = 0;
    // A failure leaves the head current; the next allocation tries again.
    static_cast<void>(startChunk(0));
}

void* perFrameAllocate(size_t n)
{
    size_t s = 0;
    void* result = nullptr;
    if (roundToStep(n, s)) {
        result = takeFromCurrent(s);
        if (result == nullptr && startChunk(s) == PE_RESULT_NO_ERROR) {
            result = takeFromCurrent(s);
        }
    }
    frames.lastAllocation = result;
    frames.lastSize = s;
    return result;
}

bool shrinkLastFrameAllocation(void* p, size_t n)
{
    size_t rounded = 0;
    if (p == nullptr || p != frames.lastAllocation || !roundToStep(n, rounded) ||
        rounded >= frames.lastSize) {
        return false;
    }
    frames.current->current = static_cast<char*>(p) + rounded;
    return true;
}

size_t trimFrameAllocator()
{
    size_t freed = 0;
    for (ChunkHeader* chunk = frames.current->next; chunk != frames.current;) {
        ChunkHeader* next = chunk->next;
        if (isReusable(chunk, 0)) {
            freed += sizeOf(chunk);
            unlinkAndFree(chunk);
        }
        chunk = next;
    }
    return freed;
}

void terminateFrameAllocator()
{
    while (frames.head.next != &frames.head) {
        unlinkAndFree(frames.head.next);
    }
    frames.current = &frames.head;
    frames.lastAllocation = nullptr;
    frames.lastSize = 0;
    ++frames.epoch;
}

size_t getFrameAllocatorTotalSize()
{
    return frames.totalSize;
}

uint64_t getFrameAllocationEpoch()
{
    return frames.epoch;
}

} // namespace Ruviv
