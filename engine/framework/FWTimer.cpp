/*
 * Holds one tick sample that time queries share until the next one is taken, and converts ticks to
 * seconds with the frequency timerInit stored.
 */
#include "framework/FWTimer.h"

#include "base/PTimer.h"

namespace Ruviv {

namespace {

struct TimerState
{
    FWTimeSource source = nullptr;
    int64_t sourceFrequency = 0;
    int64_t frequency = 1;
    // Starts at 1 so that toSeconds does not divide by zero before timerInit.
    double frequencySeconds = 1.0;
    FWTime sample = 0;
};

TimerState timer;

int64_t readTicks()
{
    return timer.source != nullptr ? timer.source() : getTicks();
}

} // namespace

void timerInit()
{
    timer.frequency = timer.source != nullptr ? timer.sourceFrequency : getTickFrequency();
    timer.frequencySeconds = static_cast<double>(timer.frequency);
    timer.sample = readTicks();
}

void timerSample()
{
    timer.sample = readTicks();
}

FWTime getCurrentTime()
{
    return timer.sample;
}

double toSeconds(FWTime time)
{
    // At 1000 ticks a second, 1500 ticks give 1.5.
    return static_cast<double>(time) / timer.frequencySeconds;
}

float toSecondsFloat(FWTime time)
{
    return static_cast<float>(toSeconds(time));
}

FWTime elapsed(FWTime now, FWTime then)
{
    return now - then;
}

void setTimeSource(FWTimeSource source, int64_t frequency)
{
    // A frequency of 0 or below drops the source too, which keeps it out of the division.
    timer.source = frequency > 0 ? source : nullptr;
    timer.sourceFrequency = frequency;
}

} // namespace Ruviv
