#include "core/PDatabaseLock.h"

#include "base/PPlatform.h"
#include "base/PPrint.h"

namespace Ruviv {

// Every change of the word that a waiter may be waiting for is followed by wakeWaiters, which
// takes waitMutex before notifying; a waiter tests the word under waitMutex before it sleeps, so a
// change between its test and its sleep cannot go unnoticed.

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
        std::unique_lock<std::mutex> guard(waitMutex);
        changed.wait(guard, [&] {
            current = word.load();
            return current != kExclusiveBit;
        });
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
        std::unique_lock<std::mutex> guard(waitMutex);
        changed.wait(guard, [&] { return word.load() == 0; });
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
    {
        std::lock_guard<std::mutex> guard(waitMutex);
    }
    changed.notify_all();
}

} // namespace Ruviv
