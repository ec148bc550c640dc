#include "base/PTimer.h"

#include <atomic>
#include <chrono>
#include <ratio>

namespace Ruviv {

namespace {

using Clock = std::chrono::steady_clock;
using Ticks = std::chrono::duration<int64_t, std::nano>;

constinit std::atomic<int64_t> startTicks{0};

} // namespace

PResult initTimer()
{
    startTicks.store(getTicks());
    return PE_RESULT_NO_ERROR;
}

double getTimeSeconds()
{
    // Subtracting in whole ticks first keeps full precision however long the machine has been up.
    int64_t elapsed = getTicks() - startTicks.load();
    return static_cast<double>(elapsed) / static_cast<double>(getTickFrequency());
}

int64_t getTicks()
{
    return std::chrono::duration_cast<Ticks>(Clock::now().time_since_epoch()).count();
}

int64_t getTickFrequency()
{
    return Ticks::period::den / Ticks::period::num;
}

} // namespace Ruviv
