/*
 * Holds up a chunk's loading thread for a configured time, in steps short enough that a cancelled
 * load ends soon.
 */
#include "Levels/ChunkLoadDelay.h"

#include "Foundation/Constants.h"
#include "Foundation/Thread.h"

#include <algorithm>

namespace {

// A cancelled load waits at most this long for the delay to notice.
constexpr uint32_t kSleepStep = 50;

} // namespace

uint32_t getFakeLoadMilliseconds(int32_t mode, bool guest)
{
    if (DEBUGGING_DISABLE_ALL_DEBUG_STUFF.load()) {
        return 0;
    }
    const int32_t seconds =
        mode == 1 && guest ? DEBUGGING_FAKE_LOAD_TIME_REMOTE_ONLY : DEBUGGING_FAKE_LOAD_TIME;
    // The upper limit keeps the product at 1,000,000,000 or less, which fits 32 bits.
    return static_cast<uint32_t>(std::clamp(seconds, 0, 1000000)) * 1000u;
}

void sleepFakeLoad(uint32_t milliseconds, LoadSleep sleep)
{
    while (milliseconds > 0 && !isThreadCancelRequested()) {
        // A delay of 120 sleeps 50, 50 and 20, with a look at the cancel request before each.
        const uint32_t step = std::min(milliseconds, kSleepStep);
        sleep(step);
        milliseconds -= step;
    }
}
