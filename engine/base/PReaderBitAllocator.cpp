/*
 * Claims and frees single bits of one atomic mask, sleeping while none is free.
 */
#include "base/PReaderBitAllocator.h"

#include "base/PPrint.h"

namespace Ruviv {

uint32_t PReaderBitAllocator::take()
{
    uint32_t current = mask.load();
    for (;;) {
        while (current != kAllTaken) {
            // Adding 1 carries up to the lowest zero bit: 0x80000007 becomes 0x80000008, which
            // leaves 0x8.
            const uint32_t bit = ~current & (current + 1);
            // A failed exchange reloads current, so the next pass picks from the fresh mask.
            if (mask.compare_exchange_weak(current, current | bit)) {
                return bit;
            }
        }
        released.waitUntil([&] {
            current = mask.load();
            return current != kAllTaken;
        });
    }
}

void PReaderBitAllocator::giveBack(uint32_t bit)
{
    RUVIV_ASSERT(bit != 0 && (bit & (bit - 1)) == 0 && bit != kExclusiveBit,
                 "PReaderBitAllocator::giveBack of %#x, which is not one reader bit", bit);
    const uint32_t previous = mask.fetch_and(~bit | kExclusiveBit);
    RUVIV_ASSERT((previous & bit) != 0, "PReaderBitAllocator::giveBack of %#x, which is not taken", bit);
    released.wakeAll();
}

} // namespace Ruviv
