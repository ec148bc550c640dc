#include "base/PMutex.h"

#include "base/PPlatform.h"
#include "base/PPrint.h"

namespace Ruviv {

namespace {

// Tests of a held mutex before the caller parks: the engine's critical sections are short (the
// longest hot one, a loading thread taking a batch of requests out of the pending tree, lasts a few
// microseconds), so the owner mostly leaves within this many pauses (some tens of microseconds),
// while a park costs two context switches and a wake-up that may wait for a time slice.
constexpr int kSpinsBeforeParking = 1024;

void pauseSpin()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool PMutex::tryLock()
{
    const uint32_t self = getCurrentThreadId();
    uint32_t current = state.load(std::memory_order_relaxed);
    if ((current & ~kContended) != self) {
        if (current != 0 || !state.compare_exchange_strong(current, self, std::memory_order_acquire,
                                                           std::memory_order_relaxed)) {
            return false;
        }
    }
    ++recursionCount;
    return true;
}

void PMutex::lock()
{
    if (tryLock()) {
        return;
    }
    const uint32_t self = getCurrentThreadId();
    for (int spin = 0; spin < kSpinsBeforeParking; ++spin) {
        pauseSpin();
        uint32_t expected = 0;
        if (state.load(std::memory_order_relaxed) == 0 &&
            state.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            recursionCount = 1;
            return;
        }
    }
    lockContended(self);
}

// A waiter marks the state contended before it sleeps, and a release exchanges the whole state for 0
// and notifies under waitMutex when the old state was marked. The waiter holds waitMutex from its
// test of the state until it sleeps, so either the release sees the mark and its notification finds
// the waiter asleep, or the waiter's compare-and-swap sees the mutex free. A thread that takes the
// mutex after parking keeps the mark, since others may still wait; at worst one release notifies
// nobody.
void PMutex::lockContended(uint32_t self)
{
    std::unique_lock<std::mutex> guard(waitMutex);
    for (;;) {
        uint32_t current = state.load(std::memory_order_relaxed);
        if (current == 0) {
            if (state.compare_exchange_strong(current, self | kContended, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
                recursionCount = 1;
                return;
            }
            continue;
        }
        if ((current & kContended) == 0 &&
            !state.compare_exchange_strong(current, current | kContended, std::memory_order_relaxed)) {
            continue;
        }
        released.wait(guard);
    }
}

void PMutex::unlock()
{
    const uint32_t self = getCurrentThreadId();
    RUVIV_ASSERT(getOwner() == self, "PMutex::unlock by a thread that does not own it");
    if (getOwner() != self) {
        return;
    }
    if (--recursionCount != 0) {
        return;
    }
    if ((state.exchange(0, std::memory_order_release) & kContended) != 0) {
        std::lock_guard<std::mutex> guard(waitMutex);
        released.notify_one();
    }
}

} // namespace Ruviv
