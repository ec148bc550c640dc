#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

// The engine's high-resolution timer over the system's monotonic clock: it never goes backwards
// and does not follow changes of the wall clock. Every function may be called from any thread.

// Sets the timer's start to now. Engine initialise calls it; calling it again restarts the timer.
// Always PE_RESULT_NO_ERROR; the timer needs no clean-up.
PResult initTimer();

// Seconds since initTimer (since an arbitrary moment before it is first called).
double getTimeSeconds();

// The monotonic clock in ticks of getTickFrequency() per second, from an arbitrary origin.
int64_t getTicks();

// Ticks per second: 1,000,000,000 (nanosecond ticks), the same before and after initTimer.
int64_t getTickFrequency();

} // namespace Ruviv
