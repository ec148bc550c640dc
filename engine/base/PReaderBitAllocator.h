#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Ruviv {

// Hands out the reader bits (bits 0-30) of a reader/writer lock word, one per shared hold, so
// that holds of different threads never share a bit. Bit 31, the exclusive mark, is never handed
// out. When all 31 bits are held, take waits until one is given back. Any thread.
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
    // Frees a bit of take; wakes one thread waiting for a bit.
    void giveBack(uint32_t bit);
    // The bits taken, with bit 31 always set.
    uint32_t getMask() const;

private:
    mutable std::mutex mutex;
    std::condition_variable released;
    uint32_t mask = kExclusiveBit;
};

} // namespace Ruviv
