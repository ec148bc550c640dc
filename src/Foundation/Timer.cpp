/*
 * Counts timers down, alone or through a manager's list. Every constructor ends in
 * registerWithCurrentManager, which ties the timer to the manager current at that moment, and the
 * destructor leaves through the stored pointer. The list holds plain addresses, so a manager has
 * to outlive the timers registered with it.
 */
#include "Foundation/Timer.h"

#include <algorithm>

namespace {

TimerManager* currentManager = nullptr;

} // namespace

void setCurrentTimerManager(TimerManager* manager)
{
    currentManager = manager;
}

TimerManager* getCurrentTimerManager()
{
    return currentManager;
}

Timer::Timer(float duration, bool running) : running(running), remaining(duration), duration(duration)
{
    registerWithCurrentManager();
}

Timer::Timer(const Timer& other)
    : running(other.running), remaining(other.remaining), duration(other.duration), finished(other.finished)
{
    registerWithCurrentManager();
}

// A moved timer is a copy: the source keeps its own registration until it is destroyed.
Timer::Timer(Timer&& other) noexcept : Timer(static_cast<const Timer&>(other)) {}

Timer& Timer::operator=(const Timer& other)
{
    // manager is left out because the list holds this object's address; with other's pointer the
    // destructor would leave the wrong list.
    running = other.running;
    remaining = other.remaining;
    duration = other.duration;
    finished = other.finished;
    return *this;
}

Timer& Timer::operator=(Timer&& other) noexcept
{
    return *this = static_cast<const Timer&>(other);
}

Timer::~Timer()
{
    if (manager != nullptr) {
        manager->removeTimer(this);
    }
}

void Timer::registerWithCurrentManager()
{
    manager = currentManager;
    if (manager != nullptr) {
        manager->addTimer(this);
    }
}

void Timer::reset()
{
    finished = false;
    remaining = duration;
}

void Timer::start()
{
    running = true;
    finished = false;
}

void Timer::restart()
{
    reset();
    start();
}

void Timer::stop()
{
    finished = false;
    remaining = 0.0f;
    running = false;
}

void Timer::update(float dt)
{
    if (!running) {
        return;
    }
    remaining -= dt;
    // Landing on exactly 0 is not the end yet: 1.0 with steps of 0.5 finishes in the third update.
    if (remaining < 0.0f) {
        remaining = 0.0f;
        finished = true;
        running = false;
    }
}

float Timer::getProgress() const
{
    if (duration == 0.0f) {
        return 0.0f;
    }
    // The clamp matters after setDuration: with 3 seconds left and the duration cut to 2, the
    // fraction is -0.5 and reads as 0.
    return std::clamp((duration - remaining) / duration, 0.0f, 1.0f);
}

void TimerManager::removeTimer(Timer* timer)
{
    timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}

void TimerManager::update(float dt)
{
    for (Timer* timer : timers) {
        timer->update(dt);
    }
}
