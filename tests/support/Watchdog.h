#pragma once

#include <chrono>
#include <functional>

namespace TestSupport {

// Runs `body` on a separate thread and fails the whole test program when it has not finished after
// `limit`: a deadlock in a threading test then ends as a clear failure instead of a hung CI run.
void runWithWatchdog(const std::function<void()>& body,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// Yields the processor again and again for `span` of wall time, so that another thread gets its
// chance to do what it must not (take a lock that is held) before the test looks. The span bounds
// the wait however loaded the machine: a count of yields does not, as each one may wait out the
// time slices of every other runnable thread.
void yieldFor(std::chrono::milliseconds span = std::chrono::milliseconds(20));

} // namespace TestSupport
