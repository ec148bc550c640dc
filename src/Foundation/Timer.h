#pragma once

// A countdown: the time left of a duration, counted down while it runs and finished at zero. The owner's
// thread only.
class Timer
{
public:
    // Runs on from the time left: sets the running flag and clears the finished flag; the remaining time
    // stays, so a timer stopped half-way continues from where it was.
    void start();

    bool running = false;
    // Seconds left before the timer finishes.
    float remainingTime = 0.0f;
    // Seconds the countdown lasts from the start.
    float duration = 0.0f;
    bool finished = false;
};
