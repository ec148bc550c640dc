#pragma once

#include "base/PWordWaiters.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

// Hands out the reader bits (bits 0-30) of a reader/writer lock word, one per shared hold, so
// that holds of different threads never share a bit. Bit 31, the exclusive mark, is never handed
// out. When all 31 bits are held, take waits until one is given back. Any thread.
//
// Taking and giving back a bit is one atomic operation on the mask while bits are free; only a take
// that finds every bit held sleeps, and only a give-back while one sleeps wakes it.
class PReaderBitAllocator
{
public:
    static constexpr uint32_t kExclusiveBit = 0x80000000u;
    static constexpr uint32_t kBitCount = 31;

    PReaderBitAllocator() = default;
    PReaderBitAllocator(const PReaderBitAllocator&) = delete;
    PReaderBitAllocator& operator=(const PReaderBitAllocator&) = delete;

    // The lowest free bit (as a mask with that one bit set), now taken.
    uint32_t take();
    // Frees a bit of take; wakes the threads waiting for a bit.
    void giveBack(uint32_t bit);
    // The bits taken, with bit 31 always set.
    uint32_t getMask() const { return mask.load(); }

private:
    static constexpr uint32_t kAllTaken = 0xFFFFFFFFu;

    std::atomic<uint32_t> mask{kExclusiveBit};
    PWordWaiters released;
};

} // namespace Ruviv
