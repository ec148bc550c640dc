#include "base/PReaderBitAllocator.h"

#include "base/PPrint.h"

namespace Ruviv {

// A waiter counts itself in `waiters` before it tests the mask under waitMutex, and a give-back
// clears its bit before it reads `waiters` (both sequentially consistent): either the waiter sees
// the free bit, or the give-back sees the waiter and notifies under waitMutex, which the waiter holds
// from its test until it sleeps. So no wake-up is lost.

uint32_t PReaderBitAllocator::take()
{
    uint32_t current = mask.load();
    for (;;) {
        while (current != kAllTaken) {
            const uint32_t bit = ~current & (current + 1);
            if (mask.compare_exchange_weak(current, current | bit)) {
                return bit;
            }
        }
        waiters.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(waitMutex);
            released.wait(guard, [&] {
                current = mask.load();
                return current != kAllTaken;
            });
        }
        waiters.fetch_sub(1);
    }
}

void PReaderBitAllocator::giveBack(uint32_t bit)
{
    RUVIV_ASSERT(bit != 0 && (bit & (bit - 1)) == 0 && bit != kExclusiveBit,
                 "PReaderBitAllocator::giveBack of %#x, which is not one reader bit", bit);
    const uint32_t previous = mask.fetch_and(~bit | kExclusiveBit);
    RUVIV_ASSERT((previous & bit) != 0, "PReaderBitAllocator::giveBack of %#x, which is not taken", bit);
    if (waiters.load() != 0) {
        {
            std::lock_guard<std::mutex> guard(waitMutex);
        }
        released.notify_all();
    }
}

} // namespace Ruviv
