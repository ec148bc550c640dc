#include "framework/FWFramePacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ruviv;

namespace {

// A run of frames on a simulated clock: each frame works for work seconds, then swaps; a swap that
// waits for the display (vsync) returns at the next refresh, one that does not returns at once. The
// pacer's wait is slept exactly. Gives when each frame started.
struct FrameRun
{
    FWFramePacing pacing = FWFramePacing::Display;
    double refreshRate = 60.0;
    int swapInterval = 1;
    bool vsync = false;
    double work = 0.001;
    int frames = 240;
};

struct Outcome
{
    std::vector<double> starts;
    bool sleepingToDisplay = false;
};

Outcome simulate(const FrameRun& run, FWFramePacer& pacer)
{
    Outcome outcome;
    const double period = 1.0 / (run.refreshRate > 0.0 ? run.refreshRate : 60.0);
    double now = 0.0;
    for (int frame = 0; frame < run.frames; ++frame) {
        outcome.starts.push_back(now);
        now += run.work;
        if (run.vsync) {
            now = (std::floor(now / period + 1e-9) + 1.0) * period;
        }
        now += pacer.afterSwap(now, run.pacing, run.refreshRate, run.swapInterval);
    }
    outcome.sleepingToDisplay = pacer.isSleepingToDisplay();
    return outcome;
}

// Frames a second over the last 120 frames of a run.
double lateRate(const Outcome& outcome)
{
    const std::vector<double>& s = outcome.starts;
    return 120.0 / (s.back() - s[s.size() - 121]);
}

struct PacingCase
{
    const char* name;
    FrameRun run;
    double rate;       // expected over the last 120 frames
    bool sleepToDisplay;
};

} // namespace

TEST(FWFramePacer, PacesEachKindOfDisplayAndRunToItsRate)
{
    const PacingCase cases[] = {
        // A script runs as fast as its frames, whatever the display does.
        {"unlimited without vsync", {FWFramePacing::Unlimited, 60.0, 0, false, 0.001, 240}, 1000.0, false},
        // The swap interval was refused: paced to the display from the first frame.
        {"interval refused", {FWFramePacing::Display, 60.0, 0, false, 0.001, 240}, 60.0, true},
        {"interval refused, refresh unknown", {FWFramePacing::Display, 0.0, 0, false, 0.001, 240}, 60.0, true},
        {"interval refused, 144 Hz", {FWFramePacing::Display, 144.0, 0, false, 0.001, 400}, 144.0, true},
        // The swap waits for the display: it paces the frames, the pacer never sleeps.
        {"vsync honoured", {FWFramePacing::Display, 60.0, 1, true, 0.001, 240}, 60.0, false},
        {"vsync honoured, slow frames", {FWFramePacing::Display, 60.0, 1, true, 0.020, 240}, 30.0, false},
        // The interval was granted but the swaps come back at once: found out, then paced.
        {"vsync not honoured", {FWFramePacing::Display, 60.0, 1, false, 0.001, 240}, 60.0, true},
        // Frames slower than the display never look like a swap that does not wait.
        {"no vsync, slow frames", {FWFramePacing::Display, 60.0, 1, false, 0.030, 240}, 1.0 / 0.030, false},
        // Hidden, unfocused or paused: the low rate, also where the swap waits.
        {"low without vsync", {FWFramePacing::Low, 60.0, 0, false, 0.001, 240}, kFWLowFrameRate, false},
        {"low with vsync", {FWFramePacing::Low, 60.0, 1, true, 0.001, 240}, kFWLowFrameRate, false},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FWFramePacer pacer;
        const Outcome outcome = simulate(c.run, pacer);
        EXPECT_NEAR(lateRate(outcome), c.rate, c.rate * 0.02);
        EXPECT_EQ(outcome.sleepingToDisplay, c.sleepToDisplay);
    }
}

TEST(FWFramePacer, FindsASwapThatDoesNotWaitOnItsTwentyFourthQuickReturn)
{
    // The first frame has no swap before it to measure from.
    FrameRun run;
    for (int frames : {FWFramePacer::kFastSwapsToPace, FWFramePacer::kFastSwapsToPace + 1}) {
        SCOPED_TRACE(frames);
        FWFramePacer pacer;
        run.frames = frames;
        simulate(run, pacer);
        EXPECT_EQ(pacer.isSleepingToDisplay(), frames > FWFramePacer::kFastSwapsToPace);
    }
}

TEST(FWFramePacer, ALongFrameIsNotMadeUpForByABurstOfFrames)
{
    FWFramePacer pacer;
    FrameRun run;
    run.swapInterval = 0;
    Outcome steady = simulate(run, pacer);
    // One frame of 200 ms, then quick frames again.
    double now = steady.starts.back() + 1.0 / 60.0 + 0.200;
    now += pacer.afterSwap(now, FWFramePacing::Display, 60.0, 0);
    std::vector<double> starts{now};
    for (int frame = 0; frame < 10; ++frame) {
        now += 0.001;
        now += pacer.afterSwap(now, FWFramePacing::Display, 60.0, 0);
        starts.push_back(now);
    }
    for (size_t i = 1; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(starts[i] - starts[i - 1], 1.0 / 60.0, 1e-6);
    }
}

TEST(FWFramePacer, AWakeUpThatCameLateIsTakenFromTheNextWait)
{
    FWFramePacer pacer;
    double now = 0.0;
    std::vector<double> starts;
    for (int frame = 0; frame < 120; ++frame) {
        starts.push_back(now);
        now += 0.001;
        // Every sleep overruns by 4 ms, as on a busy machine.
        const double wait = pacer.afterSwap(now, FWFramePacing::Display, 60.0, 0);
        now += wait > 0.0 ? wait + 0.004 : 0.0;
    }
    EXPECT_NEAR(119.0 / (starts.back() - starts.front()), 60.0, 1.0);
}
