#pragma once

#include <cstdint>

namespace Ruviv {

// How the message loop paces the frames of an application.
enum class FWFramePacing {
    // As fast as the frames run (a command script, which must not depend on the clock).
    Unlimited,
    // One frame per refresh of the display: the swap's wait when it waits, a sleep when it does not.
    Display,
    // kFWLowFrameRate frames a second (a hidden or unfocused window, a paused game).
    Low,
};

// The frame rate of FWFramePacing::Low.
constexpr double kFWLowFrameRate = 20.0;
// The refresh rate taken when the display does not tell its own.
constexpr double kFWDefaultRefreshRate = 60.0;

// Decides how long the loop sleeps after each swap. A swap that waits for the display's vertical
// blank paces the frames itself; when the context refuses a swap interval, or the swaps come back
// much sooner than the display refreshes (a virtual display, a driver that ignores the interval),
// the pacer sleeps so frames start one refresh period apart instead of spinning. The low rate and
// the display rate start each frame one period after the last one's start; a frame that ran more
// than a period late starts the count again rather than running the missed frames in a burst.
// Main thread only.
class FWFramePacer
{
public:
    // now: seconds on a steady clock, right after the swap; refreshRate: the display's in frames a
    // second, 0 when unknown; swapInterval: the context's, 0 when the swap does not wait, -1 when
    // unknown. Answers the seconds to sleep before the next frame starts (0 for none).
    double afterSwap(double now, FWFramePacing pacing, double refreshRate, int swapInterval);
    // The swap was found not to wait for the display: Display frames are paced by sleeping.
    bool isSleepingToDisplay() const { return sleepToDisplay; }

    // Of the last kSwapHistory swaps watched, this many coming back in under kFastSwapShare of a
    // refresh period tell that the swap does not wait.
    static constexpr int kSwapHistory = 32;
    static constexpr int kFastSwapsToPace = 24;
    static constexpr double kFastSwapShare = 0.6;

private:
    // The display's period in seconds: refreshRate within 24..500, else the default rate's.
    static double displayPeriod(double refreshRate);
    void watchSwap(double now, double period, int swapInterval);

    bool sleepToDisplay = false;
    // One bit per watched swap, the newest lowest: set when it came back fast.
    uint32_t fastSwaps = 0;
    // When the last frame started (after its sleep), and the start the pacing aimed at; negative
    // before the first frame.
    double lastStart = -1.0;
    double due = -1.0;
};

} // namespace Ruviv
