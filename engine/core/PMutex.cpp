#include "core/PMutex.h"

#include "core/PPlatform.h"
#include "core/PPrint.h"

namespace Ruviv {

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
    // The release path notifies under waitMutex, and a waiter re-tests the owner under it before
    // sleeping, so a release between the test and the sleep cannot be missed.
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
    std::lock_guard<std::mutex> guard(waitMutex);
    if (waiterCount > 0) {
        released.notify_one();
    }
}

} // namespace Ruviv
