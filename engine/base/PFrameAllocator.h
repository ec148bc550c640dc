#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The per-frame allocator: bump allocation in a ring of chunks for memory that lives for the
// current frame. A chunk is handed out again only when at least 4 frames have begun since its last
// use, so memory allocated in frame f stays untouched up to and including frame f + 3. Nothing is
// freed one by one. Main thread only.

// Sets the allocator up with chunks of at least defaultChunkSize bytes (16384 from engine
// initialise) and readies the first chunk; PE_RESULT_OUT_OF_MEMORY when it cannot be allocated. An allocator
// that is already set up is terminated first.
PResult initialiseFrameAllocator(size_t defaultChunkSize);
// Starts the next frame: advances the frame counter and moves to a chunk that may be reused.
// Called by the application framework at the start of each frame.
void beginFrameAllocation();
// n bytes (rounded up to a multiple of 16) aligned to 16, valid until 4 more frames have begun;
// null when the heap is exhausted. The caller never frees it.
void* perFrameAllocate(size_t n);
// When p is the last per-frame allocation and n rounded up to 16 is smaller than that
// allocation's rounded size, hands its tail out again and answers true; otherwise false and
// nothing changes.
bool shrinkLastFrameAllocation(void* p, size_t n);
// Frees every chunk that no memory of the last 4 frames (the current one included) lives in,
// except the current chunk. Answers the number of bytes given back.
size_t trimFrameAllocator();
// Frees every chunk; every per-frame allocation becomes invalid.
void terminateFrameAllocator();
// Bytes held in chunks (headers included).
size_t getFrameAllocatorTotalSize();
// A count that grows whenever per-frame memory handed out earlier may be handed out again or freed:
// at each beginFrameAllocation and each terminate (initialise included). It never goes back, so a
// holder that keeps a per-frame block beside the count it read knows the block is still its own
// while the count is unchanged.
uint64_t getFrameAllocationEpoch();

} // namespace Ruviv
