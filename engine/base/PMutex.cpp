#include "base/PMutex.h"

#include "base/PPlatform.h"
#include "base/PPrint.h"

namespace Ruviv {

namespace {

// Tests of a held mutex before the caller parks: the engine's critical sections are short, so the
// owner mostly leaves within this many pauses, and a park costs two context switches.
constexpr int kSpinsBeforeParking = 128;

void pauseSpin()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool PMutex::tryLock()
{
    uint32_t self = getCurrentThreadId();
    if (owner.load() != self) {
        uint32_t expected = 0;
        if (!owner.compare_exchange_strong(expected, self)) {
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
    for (int spin = 0; spin < kSpinsBeforeParking; ++spin) {
        pauseSpin();
        if (owner.load(std::memory_order_relaxed) == 0 && tryLock()) {
            return;
        }
    }
    // A waiter announces itself before it re-tests the owner, and a release clears the owner before
    // it reads the waiter count (both sequentially consistent): either the release sees the waiter and
    // notifies under waitMutex, which the waiter holds until it sleeps, or the waiter's test sees the
    // mutex free. No release is missed, and an uncontended release takes no lock.
    std::unique_lock<std::mutex> guard(waitMutex);
    ++waiterCount;
    released.wait(guard, [this] { return tryLock(); });
    --waiterCount;
}

void PMutex::unlock()
{
    RUVIV_ASSERT(owner.load() == getCurrentThreadId(), "PMutex::unlock by a thread that does not own it");
    if (owner.load() != getCurrentThreadId()) {
        return;
    }
    if (--recursionCount != 0) {
        return;
    }
    owner.store(0);
    if (waiterCount.load() > 0) {
        std::lock_guard<std::mutex> guard(waitMutex);
        released.notify_one();
    }
}

} // namespace Ruviv
