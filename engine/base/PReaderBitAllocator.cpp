#include "base/PReaderBitAllocator.h"

#include "base/PPrint.h"

namespace Ruviv {

uint32_t PReaderBitAllocator::take()
{
    std::unique_lock<std::mutex> guard(mutex);
    released.wait(guard, [this] { return mask != 0xFFFFFFFFu; });
    uint32_t bit = 1;
    while ((mask & bit) != 0) {
        bit <<= 1;
    }
    mask |= bit;
    return bit;
}

void PReaderBitAllocator::giveBack(uint32_t bit)
{
    RUVIV_ASSERT(bit != 0 && (bit & (bit - 1)) == 0 && bit != kExclusiveBit,
                 "PReaderBitAllocator::giveBack of %#x, which is not one reader bit", bit);
    {
        std::lock_guard<std::mutex> guard(mutex);
        RUVIV_ASSERT((mask & bit) != 0, "PReaderBitAllocator::giveBack of %#x, which is not taken", bit);
        mask &= ~bit | kExclusiveBit;
    }
    released.notify_one();
}

uint32_t PReaderBitAllocator::getMask() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return mask;
}

} // namespace Ruviv
