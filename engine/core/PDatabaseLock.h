#pragma once

#include "base/PWordWaiters.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

// The reader/writer lock of a database (and of the database tree): one 32-bit word whose bit 31
// marks the exclusive holder and whose bits 0-30 are the reader bits of the threads reading it.
// Readers add their own bits and never block each other; the exclusive hold is taken only while
// no reader bit is set, is recursive for its owner, and makes readers wait. Each change of the word
// is one atomic operation, so no reader bit is lost when threads contend, and waiters sleep until
// the word changes without losing a wake-up (PWordWaiters). A shared hold that finds no exclusive
// holder, and its release when nobody waits, touch nothing but the word. Any thread.
class PReaderWriterLock
{
public:
    static constexpr uint32_t kExclusiveBit = 0x80000000u;
    static constexpr uint32_t kReaderBits = 0x7fffffffu;

    PReaderWriterLock() = default;
    PReaderWriterLock(const PReaderWriterLock&) = delete;
    PReaderWriterLock& operator=(const PReaderWriterLock&) = delete;

    // Adds `bits` (reader bits, bits 0-30) to the word; waits while the word is exactly the
    // exclusive bit. Returns true.
    bool lockShared(uint32_t bits);
    // Removes `bits`; wakes the waiters when no reader bit remains.
    void unlockShared(uint32_t bits);
    // Takes the lock exclusively once no reader bit is set, or again when the calling thread holds
    // it already (each hold needs its unlockExclusive).
    void lockExclusive();
    // Releases one exclusive hold of the calling thread; the last one clears the exclusive bit
    // (reader bits added meanwhile are kept) and wakes the waiters. A call from a thread that does
    // not hold the lock is a programmer error, reported and ignored.
    void unlockExclusive();

    // The reader bits currently set.
    uint32_t getReaderBits() const { return word.load() & kReaderBits; }
    // The whole lock word.
    uint32_t getWord() const { return word.load(); }
    // Id of the exclusive holder, 0 when none.
    uint32_t getOwner() const { return owner.load(); }

private:
    std::atomic<uint32_t> word{0};
    std::atomic<uint32_t> owner{0};
    uint32_t recursionCount = 0;
    PWordWaiters changed;
};

} // namespace Ruviv
