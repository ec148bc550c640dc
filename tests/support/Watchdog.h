#pragma once

#include <chrono>
#include <functional>

namespace TestSupport {

// Runs `body` on a separate thread and fails the whole test program when it has not finished after
// `limit`: a deadlock in a threading test then ends as a clear failure instead of a hung CI run.
void runWithWatchdog(const std::function<void()>& body,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

} // namespace TestSupport
