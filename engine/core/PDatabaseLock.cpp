#include "core/PDatabaseLock.h"

#include "base/PPlatform.h"
#include "base/PPrint.h"

namespace Ruviv {

// Every change of the word that a waiter may be waiting for is followed by changed.wakeAll.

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
        changed.waitUntil([&] {
            current = word.load();
            return current != kExclusiveBit;
        });
    }
}

void PReaderWriterLock::unlockShared(uint32_t bits)
{
    uint32_t previous = word.fetch_and(~(bits & kReaderBits));
    if (((previous & ~bits) & kReaderBits) == 0) {
        changed.wakeAll();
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
        changed.waitUntil([&] { return word.load() == 0; });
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
    changed.wakeAll();
}

} // namespace Ruviv
