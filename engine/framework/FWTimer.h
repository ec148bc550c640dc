#pragma once

#include <cstdint>

namespace Ruviv {

// A time value of the frame timer: a tick count; the difference of two is a time value too.
using FWTime = int64_t;

// Source of the frame timer's ticks: the monotonic clock unless a test installs another.
using FWTimeSource = int64_t (*)();

// The frame timer: one sample per loop turn, so every time query within a turn agrees. Process-wide;
// main thread only.

// Takes the tick frequency and a first sample.
void timerInit();
// Takes a new sample.
void timerSample();
// The last sample.
FWTime getCurrentTime();
// Ticks to seconds.
double toSeconds(FWTime time);
float toSecondsFloat(FWTime time);
// now - then, in ticks.
FWTime elapsed(FWTime now, FWTime then);

// Installs a time source and its ticks per second (frequency above 0); null restores the monotonic
// clock. Takes effect at the next timerInit.
void setTimeSource(FWTimeSource source, int64_t frequency);

} // namespace Ruviv
