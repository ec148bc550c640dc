/*
 * Turns the time of each swap into the sleep before the next frame. afterSwap first lets watchSwap
 * judge whether the swap waits for the display, then picks a period and aims each paced start one
 * period after the last. Once sleepToDisplay is set it stays set.
 */
#include "framework/FWFramePacer.h"

#include "base/PPrint.h"

#include <bit>

namespace Ruviv {

double FWFramePacer::displayPeriod(double refreshRate)
{
    // Written as a negated range so that NaN, like 0, takes the default rate.
    if (!(refreshRate >= 24.0 && refreshRate <= 500.0)) {
        refreshRate = kFWDefaultRefreshRate;
    }
    return 1.0 / refreshRate;
}

void FWFramePacer::watchSwap(double now, double period, int swapInterval)
{
    if (swapInterval == 0) {
        sleepToDisplay = true;
        Ruviv::printf("FWFramePacer: the swap does not wait for the display; frames are paced to "
                      "%.0f a second\n",
                      1.0 / period);
        return;
    }
    if (lastStart < 0.0) {
        return;
    }
    static_assert(kSwapHistory == 32, "one bit of fastSwaps per watched swap");
    // The shift drops the oldest of the 32 swaps; at 60 Hz, one back in under 10 ms counts as
    // fast.
    fastSwaps = (fastSwaps << 1) | (now - lastStart < kFastSwapShare * period ? 1u : 0u);
    if (std::popcount(fastSwaps) >= kFastSwapsToPace) {
        sleepToDisplay = true;
        Ruviv::printf("FWFramePacer: the swaps come back faster than the display refreshes; frames "
                      "are paced to %.0f a second\n",
                      1.0 / period);
    }
}

double FWFramePacer::afterSwap(double now, FWFramePacing pacing, double refreshRate, int swapInterval)
{
    const double display = displayPeriod(refreshRate);
    if (pacing == FWFramePacing::Display && !sleepToDisplay) {
        watchSwap(now, display, swapInterval);
    }
    double period = 0.0;
    if (pacing == FWFramePacing::Low) {
        period = 1.0 / kFWLowFrameRate;
    } else if (pacing == FWFramePacing::Display && sleepToDisplay) {
        period = display;
    }
    if (period == 0.0) {
        // The swap paces the frames (or nothing does): the next one starts now.
        lastStart = now;
        due = -1.0;
        return 0.0;
    }
    // With a period of 0.05 and due at 1.00, now 1.02 aims at 1.05 and waits 0.03; now 1.12 is
    // more than a period late, so due becomes 1.12 with no wait.
    due = due < 0.0 ? now : due + period;
    if (now - due > period) {
        due = now;
    }
    const double wait = due > now ? due - now : 0.0;
    lastStart = now + wait;
    return wait;
}

} // namespace Ruviv
