/*
 * Keeps a start time for each running name in one shared state, created on first use.
 */
#include "Foundation/ClockTiming.h"

#include <chrono>
#include <map>

namespace {

struct Timings
{
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    std::map<std::string, float> starts;
    std::string last;
};

Timings& timings()
{
    static Timings state;
    return state;
}

} // namespace

void startTiming(const std::string& name)
{
    Timings& t = timings();
    t.starts[name] = std::chrono::duration<float>(std::chrono::steady_clock::now() - t.origin).count();
    t.last = name;
}

void stopTiming(const std::string& name)
{
    timings().starts.erase(name);
}

void stopLastTiming()
{
    // The stored name is not cleared, so a repeated call erases nothing unless that name was
    // started again.
    stopTiming(timings().last);
}

bool isTiming(const std::string& name)
{
    return timings().starts.count(name) != 0;
}
