#pragma once

#include "Foundation/Singleton.h"

#include <cstddef>
#include <vector>

class TimerManager;

// A countdown of seconds. A timer registers itself with the current timer manager when it is built
// (copies and moves too, so a timer inside a std::vector keeps counting) and leaves that manager when
// it is destroyed; a timer built while no manager is current is counted down by its owner through
// update. Assignment copies the values only: the target stays registered as it was. Main thread only.
class Timer
{
public:
    explicit Timer(float duration = 0.0f, bool running = false);
    Timer(const Timer& other);
    Timer(Timer&& other) noexcept;
    Timer& operator=(const Timer& other);
    Timer& operator=(Timer&& other) noexcept;
    ~Timer();

    // Sets the value that reset restores; the remaining time stays.
    void setDuration(float d) { duration = d; }
    // Refills the remaining time from the duration and clears finished; running stays.
    void reset();
    // Runs from the remaining time; clears finished.
    void start();
    // reset, then start.
    void restart();
    // Idle with no time left; clears finished.
    void stop();
    void markFinished() { finished = true; }
    // While running, counts dt seconds down; falling below 0 stops at 0, finished and not running.
    void update(float dt);
    // Elapsed fraction (duration - remaining) / duration clamped to 0..1; 0 for a duration of 0.
    float getProgress() const;

    bool isRunning() const { return running; }
    float getRemaining() const { return remaining; }
    float getDuration() const { return duration; }
    bool isFinished() const { return finished; }

private:
    void registerWithCurrentManager();

    // The manager the timer registered with; it leaves that one even when another is current by then.
    TimerManager* manager = nullptr;
    bool running = false;
    float remaining = 0.0f;
    float duration = 0.0f;
    bool finished = false;
};

// Counts every registered timer down once per frame. It does not own the timers; a timer may stand
// in the list more than once and then counts down once per entry. Main thread only.
class TimerManager : public Singleton<TimerManager>
{
public:
    void addTimer(Timer* timer) { timers.push_back(timer); }
    // Removes every entry of timer.
    void removeTimer(Timer* timer);
    // Timer::update (dt) on every entry in registration order.
    void update(float dt);
    size_t getTimerCount() const { return timers.size(); }

private:
    friend class Singleton<TimerManager>;
    TimerManager() = default;

    std::vector<Timer*> timers;
};

// The manager that new timers register with; none at start.
void setCurrentTimerManager(TimerManager* manager);
TimerManager* getCurrentTimerManager();
