#include "core/PDatabaseLock.h"

#include "base/PPlatform.h"
#include "base/PPrint.h"

namespace Ruviv {

// Every change of the word that a waiter may be waiting for is followed by wakeWaiters. A waiter
// counts itself in `waiters` before it tests the word under waitMutex, and wakeWaiters reads
// `waiters` after the change (both sequentially consistent): either the waiter sees the change, or
// wakeWaiters sees the waiter and takes waitMutex before notifying, so a change between the
// waiter's test and its sleep cannot go unnoticed. Without waiters no mutex is touched.

bool PReaderWriterLock::lockShared(uint32_t bits)
{
    bits &= kReaderBits;
    uint32_t current = word.load();
    for (;;) {
        if (current != kExclusiveBit) {
            // A failed exchange reloads the word; retry until the bits are in.
            if (word.compare_exchange_weak(current, current | bits)) {
                return true;
            }
            continue;
        }
        waiters.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(waitMutex);
            changed.wait(guard, [&] {
                current = word.load();
                return current != kExclusiveBit;
            });
        }
        waiters.fetch_sub(1);
    }
}

void PReaderWriterLock::unlockShared(uint32_t bits)
{
    uint32_t previous = word.fetch_and(~(bits & kReaderBits));
    if (((previous & ~bits) & kReaderBits) == 0) {
        wakeWaiters();
    }
}

void PReaderWriterLock::lockExclusive()
{
    uint32_t self = getCurrentThreadId();
    if (owner.load() == self) {
        ++recursionCount;
        return;
    }
    uint32_t expected = 0;
    while (!word.compare_exchange_strong(expected, kExclusiveBit)) {
        waiters.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(waitMutex);
            changed.wait(guard, [&] { return word.load() == 0; });
        }
        waiters.fetch_sub(1);
        expected = 0;
    }
    owner.store(self);
    recursionCount = 1;
}

void PReaderWriterLock::unlockExclusive()
{
    bool held = owner.load() == getCurrentThreadId();
    RUVIV_ASSERT(held, "PReaderWriterLock::unlockExclusive by a thread that does not hold the lock");
    if (!held || --recursionCount != 0) {
        return;
    }
    owner.store(0);
    word.fetch_and(~kExclusiveBit);
    wakeWaiters();
}

void PReaderWriterLock::wakeWaiters()
{
    if (waiters.load() == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(waitMutex);
    }
    changed.notify_all();
}

} // namespace Ruviv
